#pragma once

#include "models/server.h"
#include "ui/kit/picture_source.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class ReorderableColumn;
}

namespace quenli::ui::panels {

class ServerIcon;

/// One server of the rail as shown.
struct ServerTile {
    QString id;
    QString name;
    std::optional<QString> iconPath;
    bool selected = false;

    bool operator==(const ServerTile &) const = default;
};

struct ServerRailModel {
    /// In the user's own order.
    QList<ServerTile> servers;
    /// No server selected: the home view.
    bool homeSelected = true;

    bool operator==(const ServerRailModel &) const = default;
};

struct ServerRailInputs {
    QList<models::Server> servers;
    std::optional<QString> selectedServerId;
};

ServerRailModel serverRailFor(const ServerRailInputs &inputs);

/// What the rail asks for; positions are global.
struct ServerRailActions {
    std::function<void(const QString &serverId)> chooseServer;
    std::function<void()> chooseHome;
    /// Moves the entry at `from` to `to` of the list without it.
    std::function<void(int from, int to)> reorder;
    std::function<void(const QString &serverId, QPoint at)> openServerMenu;
    std::function<void(QPoint at)> openAddMenu;
};

/// The 64-wide strip left of the channel sidebar: the home button, the
/// user's servers (dragged to reorder) and the add button, which scrolls
/// with them. It shows no unread marks.
class ServerRail final : public QWidget {
    Q_OBJECT
public:
    ServerRail(config::ThemeManager &theme, ServerRailActions actions,
        std::shared_ptr<const kit::PictureSource> pictures, QWidget *parent = nullptr);

    static constexpr int kWidth = 64;

    void setModel(ServerRailModel model);
    const ServerRailModel &model() const { return m_model; }
    ServerIcon *homeButton() const { return m_home; }
    ServerIcon *addButton() const { return m_add; }
    ServerIcon *serverIcon(const QString &serverId) const { return m_icons.value(serverId); }
    kit::ReorderableColumn *column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onReordered(int oldIndex, int newIndex);

    config::ThemeManager &m_theme;
    ServerRailActions m_actions;
    std::shared_ptr<const kit::PictureSource> m_pictures;
    ServerRailModel m_model;
    ServerIcon *m_home;
    ServerIcon *m_add;
    kit::ReorderableColumn *m_column;
    QHash<QString, ServerIcon *> m_icons;
};

} // namespace quenli::ui::panels
