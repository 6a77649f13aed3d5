#pragma once

#include "models/server_extension.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class NetworkImageCache;
}

namespace quenli::ui::panels {

class ExtensionPanelView;
class MemberList;

/// One entry of the server panel's rail: the member list (no extension id)
/// or an extension's panel.
struct ServerPanelRailEntry {
    std::optional<QString> extensionId;
    QString label;
    std::optional<QString> iconUrl;
    bool selected = false;
    bool operator==(const ServerPanelRailEntry &) const = default;
};

struct ServerPanelModel {
    /// Empty when the server has no panel extensions: the member list alone.
    QList<ServerPanelRailEntry> rail;
    /// The extension whose panel shows, or none for the member list.
    std::optional<models::ServerExtension> shown;
    bool operator==(const ServerPanelModel &) const = default;
};

ServerPanelModel serverPanelFor(
    const QList<models::ServerExtension> &panelExtensions, const std::optional<QString> &chosen);

struct ServerPanelActions {
    std::function<void(const std::optional<QString> &extensionId)> choose;
};

/// The right-hand panel of the selected server: its member list and, when
/// extensions of the server bring side panels, a rail to show one of them
/// instead.
class ServerPanel final : public QWidget {
    Q_OBJECT
public:
    ServerPanel(config::ThemeManager &theme, kit::NetworkImageCache *images, MemberList *members,
        ExtensionPanelView *extensionPanel, ServerPanelActions actions, QWidget *parent = nullptr);

    void setModel(const ServerPanelModel &model);
    const ServerPanelModel &model() const { return m_model; }
    MemberList *members() const { return m_members; }
    ExtensionPanelView *extensionPanel() const { return m_extensionPanel; }
    /// The rail's buttons, top to bottom; none while the rail is hidden.
    QList<QWidget *> railButtons() const;

private:
    config::ThemeManager &m_theme;
    kit::NetworkImageCache *m_images;
    ServerPanelActions m_actions;
    MemberList *m_members;
    ExtensionPanelView *m_extensionPanel;
    QStackedWidget *m_pages;
    QWidget *m_rail;
    QVBoxLayout *m_railColumn;
    ServerPanelModel m_model;
};

} // namespace quenli::ui::panels
