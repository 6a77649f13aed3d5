#include "ui/panels/member_list.h"

#include "config/theme_manager.h"
#include "ui/kit/row_list_view.h"
#include "ui/panels/panel_deps.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace quenli::ui::panels {

MemberListModel memberListFor(const QList<models::User> &members, const QSet<QString> &online)
{
    QList<models::User> present;
    QList<models::User> away;
    for (const models::User &user : members)
        (online.contains(user.id) ? present : away).append(user);
    auto byName = [](const models::User &a, const models::User &b) {
        return shownName(a).compare(shownName(b), Qt::CaseInsensitive) < 0;
    };
    std::stable_sort(present.begin(), present.end(), byName);
    std::stable_sort(away.begin(), away.end(), byName);
    MemberListModel model;
    auto section = [&](const QString &id, const QString &title, const QList<models::User> &users, bool isOnline) {
        if (users.isEmpty())
            return;
        model.rows.append(kit::ListRow::section(id, QStringLiteral("%1 \u2014 %2").arg(title).arg(users.size()), 31));
        for (const models::User &user : users) {
            kit::ListRow row;
            row.id = user.id;
            row.text = shownName(user);
            row.avatar = kit::AvatarModel { shownName(user), user.avatarPath, true, isOnline, user.status };
            row.height = 42;
            row.inset = 8;
            row.tone = isOnline ? kit::ListRow::Tone::Full : kit::ListRow::Tone::Muted;
            row.interactive = false;
            row.bot = user.isBot;
            model.rows.append(row);
        }
    };
    section(QStringLiteral("section:online"), QStringLiteral("ONLINE"), present, true);
    section(QStringLiteral("section:offline"), QStringLiteral("OFFLINE"), away, false);
    return model;
}

MemberList::MemberList(config::ThemeManager &theme, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_list(new kit::RowListView(theme, this))
{
    setObjectName(QStringLiteral("serverPanel"));
    m_list->setObjectName(QStringLiteral("serverPanel.members"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 4, 0, 8);
    outer->addWidget(m_list);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void MemberList::setModel(const MemberListModel &model)
{
    m_list->rows().setRows(model.rows);
}

void MemberList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_theme.current().extension.panelBackground);
}

} // namespace quenli::ui::panels
