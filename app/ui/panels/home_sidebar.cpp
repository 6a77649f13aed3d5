#include "ui/panels/home_sidebar.h"

#include "ui/kit/row_button.h"
#include "ui/kit/row_list_view.h"
#include "ui/kit/text_styles.h"
#include "ui/panels/panel_deps.h"

#include <QVBoxLayout>

#include <algorithm>

namespace quenli::ui::panels {

HomeSidebarModel homeSidebarFor(const HomeSidebarInputs &inputs)
{
    HomeSidebarModel model;
    model.friendsSelected = !inputs.selectedFriendId;
    for (const FriendEntry &entry : inputs.conversations) {
        const QString name = entry.user ? shownName(*entry.user) : QStringLiteral("...");
        kit::ListRow row;
        row.id = entry.id;
        row.text = name;
        row.avatar = kit::AvatarModel { entry.user ? name : QString(),
            entry.user ? entry.user->avatarPath : std::nullopt, true, inputs.online.contains(entry.id),
            entry.user ? std::optional(entry.user->status) : std::nullopt };
        row.avatarRadius = 14;
        row.height = 42;
        row.unread = inputs.unread.contains(entry.id);
        row.selected = inputs.selectedFriendId == entry.id;
        model.rows.append(row);
    }
    return model;
}

QStringList conversationOrder(QStringList friendIds, const QHash<QString, core::UtcTime> &lastActivity)
{
    std::stable_sort(friendIds.begin(), friendIds.end(), [&](const QString &a, const QString &b) {
        const auto ta = lastActivity.constFind(a);
        const auto tb = lastActivity.constFind(b);
        if (ta == lastActivity.cend() || tb == lastActivity.cend())
            return ta != lastActivity.cend() && tb == lastActivity.cend();
        return *tb < *ta;
    });
    return friendIds;
}

HomeSidebar::HomeSidebar(config::ThemeManager &theme, HomeSidebarActions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_list(new kit::RowListView(theme, this))
{
    setObjectName(QStringLiteral("homeSidebar"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    outer->setSpacing(0);
    kit::ListRow friends;
    friends.id = QStringLiteral("friends");
    friends.glyph = QStringLiteral("\u263A");
    friends.text = QStringLiteral("Friends");
    friends.height = 40;
    m_friends = new kit::RowButton(theme, friends, this);
    m_friends->setObjectName(QStringLiteral("homeSidebar.friends"));
    connect(m_friends, &QAbstractButton::clicked, this, &HomeSidebar::chooseFriends);
    outer->addWidget(m_friends);

    auto *heading = new kit::TextLabel(theme, kit::TextRole::Section, QStringLiteral("DIRECT MESSAGES"), this);
    heading->setContentsMargins(16, 16, 8, 4);
    outer->addWidget(heading);

    m_list->setObjectName(QStringLiteral("homeSidebar.conversations"));
    m_list->setContentsMargins(0, 0, 0, 8);
    connect(m_list, &kit::RowListView::rowClicked, this, &HomeSidebar::chooseConversation);
    outer->addWidget(m_list, 1);
}

void HomeSidebar::setModel(const HomeSidebarModel &model)
{
    m_friends->setSelected(model.friendsSelected);
    m_list->rows().setRows(model.rows);
}

void HomeSidebar::chooseConversation(const QString &friendId)
{
    if (m_actions.chooseConversation)
        m_actions.chooseConversation(friendId);
}

void HomeSidebar::chooseFriends()
{
    if (m_actions.chooseFriends)
        m_actions.chooseFriends();
}

} // namespace quenli::ui::panels
