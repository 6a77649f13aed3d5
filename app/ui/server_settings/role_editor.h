#pragma once

#include "models/role.h"
#include "ui/server_settings/role_models.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QWidget>

#include <functional>
#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::core {
class ErrorZone;
}

namespace quenli::ui::kit {
class DialogButton;
class SwitchRow;
class TextField;
class TextLabel;
}

namespace quenli::ui::server_settings {

/// One colour choice: a 32-pixel circle in its colour, or the transparent
/// no-colour circle with a block glyph; the chosen one has an accent ring.
class ColorCircle final : public QAbstractButton {
    Q_OBJECT
public:
    ColorCircle(config::ThemeManager &theme, std::optional<QString> color, QWidget *parent = nullptr);

    const std::optional<QString> &color() const { return m_color; }
    void setChosen(bool chosen);
    bool isChosen() const { return m_chosen; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    std::optional<QString> m_color;
    bool m_chosen = false;
};

struct RoleEditorActions {
    /// Sends the changes; throws when the backend refused them.
    std::function<QCoro::Task<>(RoleChanges changes)> save;
    std::function<void()> close;
};

/// Edits one role as it was when opened: its name and colour (not for a
/// default role) and its permission switches by category. Edits stay here
/// until "Save", which sends only what differs from the opened role and
/// closes; a refusal shows its friendly text and keeps the edits. Whether
/// the role may be edited follows the rank and can change while open.
class RoleEditorScreen final : public QWidget {
    Q_OBJECT
public:
    RoleEditorScreen(config::ThemeManager &theme, core::ErrorZone &zone, models::Role role, RoleEditorActions actions,
        bool rounded, QWidget *parent = nullptr);

    /// What the viewer may change; follows their rank and permissions.
    void setRights(RoleEditRights rights);
    bool mayEdit() const { return !m_rights.refusal; }
    bool isDirty() const { return m_dirty; }
    RoleDraft draft() const;

    /// Runs "Save".
    void save();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] QCoro::Task<> saveChanges(RoleChanges changes);
    void markDirty();
    void chooseColor(const std::optional<QString> &color);
    void refreshControls();

    config::ThemeManager &m_theme;
    core::ErrorZone &m_zone;
    const models::Role m_role;
    RoleEditorActions m_actions;
    bool m_rounded;
    RoleEditRights m_rights { QString(), {} };
    bool m_dirty = false;
    bool m_saving = false;
    qint64 m_permissions;
    std::optional<QString> m_color;

    kit::DialogButton *m_save;
    /// Under the header while the role may not be edited: why.
    kit::TextLabel *m_reason;
    kit::TextField *m_name = nullptr;
    QList<ColorCircle *> m_circles;
    QMap<int, kit::SwitchRow *> m_switches;
};

} // namespace quenli::ui::server_settings
