#pragma once

#include "models/role.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::core {
class ErrorZone;
}

namespace quenli::ui::kit {

class OverlayLayer;

/// One role of the dialog: a box, the role's name and a 12-pixel dot in its
/// colour (muted without one). A click only asks; the box shows `ticked`.
class RoleCheckRow final : public QAbstractButton {
    Q_OBJECT
public:
    RoleCheckRow(config::ThemeManager &theme, const models::Role &role, QWidget *parent = nullptr);

    void setTicked(bool ticked);
    bool isTicked() const { return m_ticked; }
    /// Why the role may not be given; shown under its name. Empty: it may.
    void setLockReason(const QString &reason);
    const QString &lockReason() const { return m_lockReason; }
    const QString &roleId() const { return m_roleId; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    QString m_roleId;
    std::optional<QColor> m_color;
    bool m_ticked = false;
    QString m_lockReason;
};

/// What the dialog writes: a role given (`on`) or taken away; fails when the
/// write was refused.
using RoleToggle = std::function<QCoro::Task<>(QString roleId, bool on)>;

/// Hears of a refused write, with the pane while it is still shown.
using RoleToggleFailed = std::function<void(std::exception_ptr failure, QWidget *stillShown)>;

/// The body of "Roles — <name>": 300 pixels wide, one row per role offered,
/// or "No roles available to assign.". Each click writes at once; a box
/// changes only after its write succeeded.
class RoleAssignmentPane final : public QWidget {
    Q_OBJECT
public:
    /// `locked`: role id to why the viewer may not give it; such a role may
    /// still be taken away while the member holds it.
    RoleAssignmentPane(config::ThemeManager &theme, core::ErrorZone &zone, const QList<models::Role> &offered,
        QSet<QString> held, QMap<QString, QString> locked, RoleToggle toggle, RoleToggleFailed failed,
        QWidget *parent = nullptr);

    const QSet<QString> &ticked() const { return m_selected; }
    QList<RoleCheckRow *> rows() const { return m_rows; }

private:
    [[nodiscard]] QCoro::Task<> flip(RoleCheckRow *row);
    void showTick(RoleCheckRow *row);

    QSet<QString> m_selected;
    QMap<QString, QString> m_locked;
    RoleToggle m_toggle;
    RoleToggleFailed m_failed;
    QList<RoleCheckRow *> m_rows;
    QSet<QString> m_writing;
};

/// What the role assignment dialog shows of one member.
struct RoleAssignmentRequest {
    QString memberName;
    QList<models::Role> offered;
    QStringList held;
    /// Role id to why it may not be given.
    QMap<QString, QString> locked;
};

/// Shows the member's roles in a dialog (object name "roleAssignment") with
/// a close cross and no save button; ends when it is closed.
[[nodiscard]] QCoro::Task<> showRoleAssignmentDialog(OverlayLayer &layer, config::ThemeManager &theme,
    core::ErrorZone &zone, RoleAssignmentRequest request, RoleToggle toggle, RoleToggleFailed failed);

} // namespace quenli::ui::kit
