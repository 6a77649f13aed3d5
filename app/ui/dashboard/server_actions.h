#pragma once

#include "models/channel.h"
#include "ui/kit/picture_source.h"
#include "ui/panels/panel_deps.h"

#include <QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace quenli::core {
class Clock;
}

namespace quenli::providers {
class VoiceProviders;
}

namespace quenli::ui::kit {
class OverlayLayer;
}

namespace quenli::ui::dashboard {

/// What the rail's actions read and change. The holders live for the whole
/// run, so an action keeps running when the rail that started it goes.
struct ServerActionDeps {
    panels::PanelDeps panels;
    providers::VoiceProviders &voice;
    QPointer<kit::OverlayLayer> layer;
    std::shared_ptr<const kit::PictureSource> pictures;
    const core::Clock &clock;
    /// Opens the settings of the selected server.
    std::function<void()> showServerSettings;
    /// Opens the permission overrides of a channel of the selected server;
    /// none while there is no such dialog (the channel menu then leaves its entry out).
    std::function<void(const models::Channel &channel)> openChannelPermissions;
};

// The server rail's actions. `rail`, where given, is where messages show;
// a message is dropped when the rail has gone.

void chooseServer(const panels::PanelDeps &deps, const QString &serverId);
void chooseHome(const panels::PanelDeps &deps);
/// Selects `serverId` on its automatic channel: the old channel is cleared first.
void openServer(const panels::PanelDeps &deps, const QString &serverId);

[[nodiscard]] QCoro::Task<> createServer(ServerActionDeps deps);
[[nodiscard]] QCoro::Task<> joinServer(ServerActionDeps deps, QPointer<QWidget> rail);
[[nodiscard]] QCoro::Task<> leaveServer(ServerActionDeps deps, QString serverId);
[[nodiscard]] QCoro::Task<> deleteServer(ServerActionDeps deps, QString serverId, QString serverName);
[[nodiscard]] QCoro::Task<> showInviteDialog(ServerActionDeps deps, QString serverId);
[[nodiscard]] QCoro::Task<> openServerMenu(ServerActionDeps deps, QPointer<QWidget> rail, QString serverId, QPoint at);
[[nodiscard]] QCoro::Task<> openAddMenu(ServerActionDeps deps, QPointer<QWidget> rail, QPoint at);

} // namespace quenli::ui::dashboard
