#include "ui/panels/home_sidebar.h"

#include "config/theme_manager.h"
#include "core/error_zone.h"
#include "providers/auth_providers.h"
#include "providers/presence_providers.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "state/verbs.h"
#include "ui/panels/panel_row.h"
#include "ui/panels/quenli_avatar.h"

#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quenli::ui::panels {

HomeSidebar::HomeSidebar(PanelDeps deps, std::function<void()> onNavigate, QWidget *parent)
    : QWidget(parent)
    , m_deps(deps)
    , m_onNavigate(std::move(onNavigate))
{
    setObjectName(QStringLiteral("homeSidebar"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    outer->setSpacing(0);
    m_friends = new PanelRow(m_deps.theme, QStringLiteral("\u263A"), QStringLiteral("Friends"), this);
    m_friends->setObjectName(QStringLiteral("homeSidebar.friends"));
    m_friends->setFixedHeight(40);
    connect(m_friends, &QAbstractButton::clicked, this, &HomeSidebar::chooseFriends);
    outer->addWidget(m_friends);

    auto *heading = new QLabel(QStringLiteral("DIRECT MESSAGES"), this);
    heading->setContentsMargins(16, 16, 8, 4);
    QFont f = heading->font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    heading->setFont(f);
    QPalette palette = heading->palette();
    palette.setColor(QPalette::WindowText, m_deps.theme.current().extension.mutedForeground);
    heading->setPalette(palette);
    outer->addWidget(heading);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *listHost = new QWidget(scroll);
    m_list = new QVBoxLayout(listHost);
    m_list->setContentsMargins(0, 0, 0, 8);
    m_list->setSpacing(1);
    m_list->addStretch(1);
    scroll->setWidget(listHost);
    // The scroll area paints its content's background; the panel's own shows through.
    listHost->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    auto queue = [this](const auto &...) {
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_rebuildQueued = false;
            rebuild();
        });
    };
    state::watch(this, m_deps.social.friendshipsProvider, queue);
    state::watch(this, m_deps.social.unreadDmsProvider, queue);
    state::watch(this, m_deps.social.dmLastActivityProvider, queue);
    state::watch(this, m_deps.auth.userCacheProvider, queue);
    state::watch(this, m_deps.presence.onlineUsersProvider, queue);
    state::watch(this, m_deps.social.selectedFriendIdProvider, [this](const auto &) { showSelection(); });
    rebuild();
}

void HomeSidebar::chooseConversation(const QString &friendId)
{
    m_deps.servers.selectedChannelIdProvider.set(std::nullopt);
    m_deps.social.selectedFriendIdProvider.set(friendId);
    if (m_onNavigate)
        m_onNavigate();
}

void HomeSidebar::chooseFriends()
{
    m_deps.social.selectedFriendIdProvider.set(std::nullopt);
    m_deps.servers.selectedChannelIdProvider.set(std::nullopt);
    if (m_onNavigate)
        m_onNavigate();
}

QStringList HomeSidebar::conversationOrder() const
{
    const auto &friendships = m_deps.social.friendshipsProvider.read();
    const auto &me = m_deps.auth.currentUserProvider.read();
    QStringList ids;
    if (!me)
        return ids;
    for (const models::Friendship &link : friendships.accepted())
        ids.append(link.friendId(me->id));
    const auto &activity = m_deps.social.dmLastActivityProvider.read();
    std::stable_sort(ids.begin(), ids.end(), [&](const QString &a, const QString &b) {
        const auto ta = activity.constFind(a);
        const auto tb = activity.constFind(b);
        if (ta == activity.cend() || tb == activity.cend())
            return ta != activity.cend() && tb == activity.cend();
        return *tb < *ta;
    });
    return ids;
}

void HomeSidebar::rebuild()
{
    m_rows.clear();
    while (m_list->count() > 1) {
        QLayoutItem *item = m_list->takeAt(0);
        delete item->widget();
        delete item;
    }
    const QStringList ids = conversationOrder();
    const auto users = m_deps.auth.userCacheProvider.read();
    const QSet<QString> &unread = m_deps.social.unreadDmsProvider.read();
    const QSet<QString> &online = m_deps.presence.onlineUsersProvider.read();
    QSet<QString> missing;
    int at = 0;
    for (const QString &id : ids) {
        const auto user = users ? users->value(id) : std::nullopt;
        if (!user && !m_asked.contains(id))
            missing.insert(id);
        const QString name = user ? shownName(*user) : QStringLiteral("...");
        auto *row = new PanelRow(m_deps.theme, {}, name, m_list->parentWidget());
        row->setObjectName(QStringLiteral("homeSidebar.dm.") + id);
        row->setProperty("friendId", id);
        auto *avatar = new QuenliAvatar(m_deps.theme);
        avatar->setRadius(14);
        avatar->setName(user ? name : QString());
        avatar->setShowStatus(true);
        avatar->setOnline(online.contains(id));
        avatar->setStatus(user ? std::optional(user->status) : std::nullopt);
        row->setLeading(avatar);
        row->setFixedHeight(42);
        row->setUnread(unread.contains(id));
        connect(row, &QAbstractButton::clicked, this, [this, id] { chooseConversation(id); });
        m_list->insertWidget(at++, row);
        m_rows.append(row);
    }
    // Asked once each: a user without a row must not make every rebuild ask again.
    if (!missing.isEmpty()) {
        m_asked.unite(missing);
        core::detach(m_deps.zone, m_deps.auth.userCacheProvider.get().fetchMany(missing));
    }
    showSelection();
}

void HomeSidebar::showSelection()
{
    const auto &friendId = m_deps.social.selectedFriendIdProvider.read();
    m_friends->setSelected(!friendId);
    for (PanelRow *row : std::as_const(m_rows))
        row->setSelected(friendId && *friendId == row->property("friendId").toString());
}

} // namespace quenli::ui::panels
