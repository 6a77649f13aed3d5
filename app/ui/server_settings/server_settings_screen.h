#pragma once

#include "ui/server_settings/settings_models.h"

#include <QAbstractButton>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class TextLabel;
}

namespace quenli::ui::server_settings {

/// What the screen does beyond showing its model.
struct ServerSettingsActions {
    /// A new widget for the pane; made each time the section comes into view.
    std::function<QWidget *(SettingsSection section)> makeSection;
    std::function<void()> close;
};

/// One entry of the navigation column: an 18-pixel glyph and a 13-pixel
/// label; the selected one on an accent tint, in the accent.
class SettingsNavButton final : public QAbstractButton {
    Q_OBJECT
public:
    SettingsNavButton(config::ThemeManager &theme, SettingsSection section, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    SettingsSection m_section;
    bool m_selected = false;
};

/// The server settings screen: a 48-pixel header with the title and a close
/// button over the navigation column (200 pixels) and the section pane,
/// which scrolls. It holds the selected section, "Overview" at first; the
/// navigation and the pane follow the permissions at once, and without a
/// server the screen is an empty area.
class ServerSettingsScreen final : public QWidget {
    Q_OBJECT
public:
    ServerSettingsScreen(
        config::ThemeManager &theme, ServerSettingsActions actions, bool rounded, QWidget *parent = nullptr);

    void setInputs(const SettingsShellInputs &inputs);
    void select(SettingsSection section);

    const SettingsShellModel &model() const { return m_model; }
    SettingsSection selected() const { return m_selected; }
    /// The section widget shown, or none.
    QWidget *section() const { return m_section; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void apply();

    config::ThemeManager &m_theme;
    ServerSettingsActions m_actions;
    bool m_rounded;
    SettingsShellInputs m_inputs;
    SettingsSection m_selected = SettingsSection::Overview;
    SettingsShellModel m_model;
    bool m_applied = false;

    QWidget *m_header;
    kit::TextLabel *m_title;
    QWidget *m_body;
    QWidget *m_nav;
    QMap<SettingsSection, SettingsNavButton *> m_navButtons;
    QScrollArea *m_pane;
    QPointer<QWidget> m_section;
    std::optional<SettingsSection> m_sectionShown;
};

} // namespace quenli::ui::server_settings
