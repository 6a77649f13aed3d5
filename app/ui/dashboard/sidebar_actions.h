#pragma once

#include "models/channel.h"
#include "ui/dashboard/server_actions.h"
#include "ui/panels/channel_sidebar_model.h"

#include <QCoroTask>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace quenli::ui::dashboard {

// The channel sidebar's actions over the selected server's holders.
// `sidebar`, where given, is where menus and messages show; they are
// dropped when it has gone.

/// Selects `channel`, then runs `onNavigate`.
void openChannel(
    const panels::PanelDeps &deps, const models::Channel &channel, const std::function<void()> &onNavigate);
/// Joins the voice channel without waiting, with the Connect permission and
/// a signed-in user; without the permission a message says so.
void joinVoiceChannel(const ServerActionDeps &deps, QPointer<QWidget> sidebar, const models::Channel &channel);
/// Moves and reorders after a drop, without waiting; nothing without Manage
/// Channels now. The whole channel order is written: channels not shown
/// keep their places.
void dropChannel(const panels::PanelDeps &deps, const QList<panels::SidebarItem> &items, int from, int to);

[[nodiscard]] QCoro::Task<> createChannel(ServerActionDeps deps, std::optional<QString> categoryId);
[[nodiscard]] QCoro::Task<> createCategory(ServerActionDeps deps);
[[nodiscard]] QCoro::Task<> renameCategory(ServerActionDeps deps, models::ChannelCategory category);
/// After the confirmation: the category goes, then its channels reload without it.
[[nodiscard]] QCoro::Task<> deleteCategory(ServerActionDeps deps, models::ChannelCategory category);
[[nodiscard]] QCoro::Task<> renameChannel(ServerActionDeps deps, models::Channel channel);
/// After the confirmation: the open channel is closed first, then deleted.
[[nodiscard]] QCoro::Task<> deleteChannel(ServerActionDeps deps, models::Channel channel);

[[nodiscard]] QCoro::Task<> openServerHeaderMenu(ServerActionDeps deps, QPointer<QWidget> sidebar, QPoint at);
[[nodiscard]] QCoro::Task<> openListAreaMenu(ServerActionDeps deps, QPointer<QWidget> sidebar, QPoint at);
[[nodiscard]] QCoro::Task<> openCategoryMenu(
    ServerActionDeps deps, QPointer<QWidget> sidebar, models::ChannelCategory category, QPoint at);
[[nodiscard]] QCoro::Task<> openChannelMenu(
    ServerActionDeps deps, QPointer<QWidget> sidebar, models::Channel channel, QPoint at);

} // namespace quenli::ui::dashboard
