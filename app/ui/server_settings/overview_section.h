#pragma once

#include "ui/server_settings/settings_models.h"

#include <QWidget>

#include <functional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class TapRow;
}

namespace quenli::ui::server_settings {

struct OverviewActions {
    std::function<void()> rename;
    std::function<void()> changeIcon;
    std::function<void()> removeIcon;
};

/// The selected server's name and icon: "Server Name", "Server Icon" and,
/// while an icon is set, "Remove Icon"; each row runs its action.
class OverviewSection final : public QWidget {
    Q_OBJECT
public:
    OverviewSection(config::ThemeManager &theme, OverviewActions actions, QWidget *parent = nullptr);

    void setActions(OverviewActions actions) { m_actions = std::move(actions); }
    void setModel(const OverviewModel &model);
    const OverviewModel &model() const { return m_model; }

private:
    OverviewActions m_actions;
    OverviewModel m_model;
    kit::TapRow *m_name;
    kit::TapRow *m_icon;
    kit::TapRow *m_remove;
};

} // namespace quenli::ui::server_settings
