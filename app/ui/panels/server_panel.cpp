#include "ui/panels/server_panel.h"

#include "config/theme_manager.h"
#include "core/errors.h"
#include "providers/presence_providers.h"
#include "providers/server_providers.h"
#include "state/verbs.h"
#include "ui/panels/bot_badge.h"
#include "ui/panels/quenli_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quenli::ui::panels {

namespace {

QLabel *sectionLabel(const QString &text, config::ThemeManager &theme)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setContentsMargins(8, 12, 8, 4);
    QFont f = label->font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme.current().extension.mutedForeground);
    label->setPalette(palette);
    return label;
}

QWidget *memberRow(const models::User &user, bool online, config::ThemeManager &theme)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("serverPanel.member.") + user.id);
    row->setFixedHeight(42);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(10);
    auto *avatar = new QuenliAvatar(theme, row);
    avatar->setRadius(16);
    avatar->setUser(user);
    avatar->setShowStatus(true);
    avatar->setOnline(online);
    avatar->setStatus(user.status);
    layout->addWidget(avatar);
    auto *name = new QLabel(shownName(user), row);
    name->setTextFormat(Qt::PlainText);
    if (!online) {
        QPalette palette = name->palette();
        palette.setColor(QPalette::WindowText, theme.current().extension.mutedForeground);
        name->setPalette(palette);
    }
    layout->addWidget(name, 0);
    if (user.isBot)
        layout->addWidget(new BotBadge(row), 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

} // namespace

ServerPanel::ServerPanel(PanelDeps deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(deps)
{
    setObjectName(QStringLiteral("serverPanel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *listHost = new QWidget(scroll);
    m_list = new QVBoxLayout(listHost);
    m_list->setContentsMargins(8, 4, 8, 8);
    m_list->setSpacing(0);
    m_list->addStretch(1);
    scroll->setWidget(listHost);
    // The scroll area paints its content's background; the panel's own shows through.
    listHost->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto queue = [this](const auto &...) {
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_rebuildQueued = false;
            rebuild();
        });
    };
    state::watch(this, m_deps.servers.serverMembersProvider, queue);
    state::watch(this, m_deps.presence.onlineUsersProvider, queue);
    connect(&m_deps.theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    rebuild();
}

void ServerPanel::rebuild()
{
    while (m_list->count() > 1) {
        QLayoutItem *item = m_list->takeAt(0);
        delete item->widget();
        delete item;
    }
    const QSet<QString> &online = m_deps.presence.onlineUsersProvider.read();
    QList<models::User> present;
    QList<models::User> away;
    for (const QJsonObject &row : m_deps.servers.serverMembersProvider.read()) {
        const QJsonValue nested = row.value(QStringLiteral("users"));
        if (!nested.isObject())
            continue;
        try {
            models::User user = models::User::fromJson(nested.toObject());
            (online.contains(user.id) ? present : away).append(std::move(user));
        } catch (const core::JsonTypeError &) {
            // A malformed nested user is left out of the list, not the panel.
        }
    }
    auto byName = [](const models::User &a, const models::User &b) {
        return shownName(a).compare(shownName(b), Qt::CaseInsensitive) < 0;
    };
    std::sort(present.begin(), present.end(), byName);
    std::sort(away.begin(), away.end(), byName);
    int at = 0;
    auto section = [&](const QString &title, const QList<models::User> &users, bool isOnline) {
        if (users.isEmpty())
            return;
        m_list->insertWidget(
            at++, sectionLabel(QStringLiteral("%1 \u2014 %2").arg(title).arg(users.size()), m_deps.theme));
        for (const models::User &user : users)
            m_list->insertWidget(at++, memberRow(user, isOnline, m_deps.theme));
    };
    section(QStringLiteral("ONLINE"), present, true);
    section(QStringLiteral("OFFLINE"), away, false);
}

void ServerPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_deps.theme.current().extension.panelBackground);
}

} // namespace quenli::ui::panels
