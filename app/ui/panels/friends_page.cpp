#include "ui/panels/friends_page.h"

#include "ui/kit/row_list_view.h"
#include "ui/kit/text_styles.h"
#include "ui/panels/panel_deps.h"

#include <QVBoxLayout>

namespace quenli::ui::panels {

QString presenceText(bool online, const std::optional<models::User> &user)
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

FriendsPageModel friendsPageFor(const FriendsPageInputs &inputs)
{
    FriendsPageModel model;
    model.heading = QStringLiteral("ALL FRIENDS \u2014 %1").arg(inputs.friends.size());
    model.showEmpty = inputs.friends.isEmpty() && inputs.loaded;
    for (const FriendEntry &entry : inputs.friends) {
        const bool online = inputs.online.contains(entry.id);
        const QString name = entry.user ? shownName(*entry.user) : QStringLiteral("...");
        kit::ListRow row;
        row.id = entry.id;
        row.text = name + QStringLiteral("  \u00B7  ") + presenceText(online, entry.user);
        row.avatar
            = kit::AvatarModel { entry.user ? name : QString(), entry.user ? entry.user->avatarPath : std::nullopt,
                  true, online, entry.user ? std::optional(entry.user->status) : std::nullopt };
        row.height = 48;
        row.toolTip = QStringLiteral("Message");
        model.rows.append(row);
    }
    return model;
}

FriendsPage::FriendsPage(config::ThemeManager &theme, FriendsPageActions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_heading(new kit::TextLabel(theme, kit::TextRole::Section, {}, this))
    , m_empty(new kit::TextLabel(theme, kit::TextRole::Body, QStringLiteral("No friends yet."), this))
    , m_list(new kit::RowListView(theme, this))
{
    setObjectName(QStringLiteral("friendsPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 0);
    outer->setSpacing(4);
    m_heading->setObjectName(QStringLiteral("friendsPage.heading"));
    outer->addWidget(m_heading);
    m_empty->setObjectName(QStringLiteral("friendsPage.empty"));
    m_empty->setColor(kit::TextColor::Muted);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->hide();
    outer->addWidget(m_empty);
    m_list->setObjectName(QStringLiteral("friendsPage.friends"));
    m_list->setSpacing(1);
    connect(m_list, &kit::RowListView::rowClicked, this, &FriendsPage::openConversation);
    outer->addWidget(m_list, 1);
}

void FriendsPage::setModel(const FriendsPageModel &model)
{
    m_heading->setText(model.heading);
    m_empty->setVisible(model.showEmpty);
    m_list->rows().setRows(model.rows);
}

void FriendsPage::openConversation(const QString &friendId)
{
    if (m_actions.openConversation)
        m_actions.openConversation(friendId);
}

} // namespace quenli::ui::panels
