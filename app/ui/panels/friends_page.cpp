#include "ui/panels/friends_page.h"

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

namespace quenli::ui::panels {

namespace {
QString statusText(bool online, const std::optional<models::User> &user)
{
    if (!online || !user)
        return QStringLiteral("Offline");
    switch (user->status) {
    case models::UserStatus::Idle:
        return QStringLiteral("Idle");
    case models::UserStatus::Dnd:
        return QStringLiteral("Do Not Disturb");
    case models::UserStatus::Online:
        return QStringLiteral("Online");
    case models::UserStatus::Invisible:
    case models::UserStatus::Offline:
        break;
    }
    return QStringLiteral("Offline");
}
} // namespace

FriendsPage::FriendsPage(PanelDeps deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(deps)
{
    setObjectName(QStringLiteral("friendsPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 0);
    outer->setSpacing(4);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("friendsPage.heading"));
    QFont f = m_heading->font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    m_heading->setFont(f);
    QPalette palette = m_heading->palette();
    palette.setColor(QPalette::WindowText, m_deps.theme.current().extension.mutedForeground);
    m_heading->setPalette(palette);
    outer->addWidget(m_heading);
    m_empty = new QLabel(QStringLiteral("No friends yet."), this);
    m_empty->setObjectName(QStringLiteral("friendsPage.empty"));
    m_empty->setPalette(palette);
    m_empty->setAlignment(Qt::AlignCenter);
    outer->addWidget(m_empty);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *listHost = new QWidget(scroll);
    m_list = new QVBoxLayout(listHost);
    m_list->setContentsMargins(0, 0, 0, 8);
    m_list->setSpacing(2);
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
    state::watch(this, m_deps.auth.userCacheProvider, queue);
    state::watch(this, m_deps.presence.onlineUsersProvider, queue);
    rebuild();
}

void FriendsPage::openConversation(const QString &friendId)
{
    m_deps.servers.selectedChannelIdProvider.set(std::nullopt);
    m_deps.social.selectedFriendIdProvider.set(friendId);
}

void FriendsPage::rebuild()
{
    while (m_list->count() > 1) {
        QLayoutItem *item = m_list->takeAt(0);
        delete item->widget();
        delete item;
    }
    const auto &me = m_deps.auth.currentUserProvider.read();
    const auto &friendships = m_deps.social.friendshipsProvider.read();
    const auto users = m_deps.auth.userCacheProvider.read();
    const QSet<QString> &online = m_deps.presence.onlineUsersProvider.read();
    QSet<QString> missing;
    int at = 0;
    const QList<models::Friendship> accepted = me ? friendships.accepted() : QList<models::Friendship> {};
    for (const models::Friendship &link : accepted) {
        const QString id = link.friendId(me->id);
        const auto user = users ? users->value(id) : std::nullopt;
        if (!user && !m_asked.contains(id))
            missing.insert(id);
        const bool isOnline = online.contains(id);
        const QString name = user ? shownName(*user) : QStringLiteral("...");
        auto *row = new PanelRow(
            m_deps.theme, {}, name + QStringLiteral("  \u00B7  ") + statusText(isOnline, user), m_list->parentWidget());
        row->setObjectName(QStringLiteral("friendsPage.friend.") + id);
        auto *avatar = new QuenliAvatar(m_deps.theme);
        avatar->setRadius(16);
        avatar->setName(user ? name : QString());
        avatar->setShowStatus(true);
        avatar->setOnline(isOnline);
        avatar->setStatus(user ? std::optional(user->status) : std::nullopt);
        row->setLeading(avatar);
        row->setFixedHeight(48);
        row->setToolTip(QStringLiteral("Message"));
        connect(row, &QAbstractButton::clicked, this, [this, id] { openConversation(id); });
        m_list->insertWidget(at++, row);
    }
    m_heading->setText(QStringLiteral("ALL FRIENDS \u2014 %1").arg(accepted.size()));
    m_empty->setVisible(accepted.isEmpty() && friendships.isLoaded);
    if (!missing.isEmpty()) {
        m_asked.unite(missing);
        core::detach(m_deps.zone, m_deps.auth.userCacheProvider.get().fetchMany(missing));
    }
}

} // namespace quenli::ui::panels
