#pragma once

#include "ui/server_settings/role_models.h"

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class DialogButton;
class ReorderableColumn;
}

namespace quenli::ui::server_settings {

/// One role row: the drag handle (reorderable rows), a dot and the name in
/// the role's colour, "DEFAULT" for a default role and a delete button
/// (manageable rows).
class RoleTile final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { ReadOnly, Manageable, Default };
    static constexpr int kHandleWidth = 36;

    RoleTile(config::ThemeManager &theme, Kind kind, QWidget *parent = nullptr);

    void setRole(const RoleRowModel &role);
    const RoleRowModel &role() const { return m_role; }
    Kind kind() const { return m_kind; }

    QSize sizeHint() const override;

signals:
    /// A tap on a default row (the column reports those of manageable rows).
    void tapped();
    void deleteRequested();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    Kind m_kind;
    RoleRowModel m_role;
    QToolButton *m_delete = nullptr;
};

struct RolesSectionActions {
    std::function<void()> create;
    std::function<void(const QString &roleId)> open;
    std::function<void(const QString &roleId)> remove;
    /// Both counted in the manageable list before the move; `gapIndex` from
    /// 0 to the list's length.
    std::function<void(int oldIndex, int gapIndex)> reorder;
};

/// "Create Role", the read-only roles above the viewer, the line, the
/// manageable roles (dragged by their handle) and the default roles last.
class RolesSection final : public QWidget {
    Q_OBJECT
public:
    RolesSection(config::ThemeManager &theme, RolesSectionActions actions, QWidget *parent = nullptr);

    void setActions(RolesSectionActions actions) { m_actions = std::move(actions); }
    void setModel(const RolesSectionModel &model);
    const RolesSectionModel &model() const { return m_model; }
    kit::ReorderableColumn *manageableColumn() const { return m_column; }
    /// The rows shown, top to bottom.
    QList<RoleTile *> tiles() const;

private:
    /// Reuses the tiles of `kind` by role id; new ones are made, gone ones deleted.
    QList<QWidget *> tilesFor(const QList<RoleRowModel> &rows, RoleTile::Kind kind, QList<RoleTile *> &held);
    void placeIn(QVBoxLayout *column, const QList<RoleTile *> &tiles);

    config::ThemeManager &m_theme;
    RolesSectionActions m_actions;
    RolesSectionModel m_model;
    kit::DialogButton *m_create;
    /// Beside "Create Role" while it is disabled: why.
    QLabel *m_createReason;
    QVBoxLayout *m_aboveColumn;
    QLabel *m_line;
    kit::ReorderableColumn *m_column;
    QVBoxLayout *m_defaultColumn;
    QList<RoleTile *> m_above;
    QList<RoleTile *> m_manageable;
    QList<RoleTile *> m_defaults;
};

} // namespace quenli::ui::server_settings
