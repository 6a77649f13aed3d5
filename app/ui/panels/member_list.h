#pragma once

#include "models/user.h"
#include "ui/kit/list_row.h"

#include <QSet>
#include <QWidget>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class RowListView;
}

namespace quenli::ui::panels {

/// What the member list shows: "ONLINE — n" and "OFFLINE — n" sections of
/// members sorted by shown name, each with presence and the bot tag.
struct MemberListModel {
    QList<kit::ListRow> rows;
    bool operator==(const MemberListModel &) const = default;
};

MemberListModel memberListFor(const QList<models::User> &members, const QSet<QString> &online);

/// The members of the selected server.
class MemberList final : public QWidget {
    Q_OBJECT
public:
    explicit MemberList(config::ThemeManager &theme, QWidget *parent = nullptr);

    void setModel(const MemberListModel &model);
    kit::RowListView *list() const { return m_list; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    kit::RowListView *m_list;
};

} // namespace quenli::ui::panels
