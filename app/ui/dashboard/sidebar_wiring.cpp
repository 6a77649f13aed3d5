#include "ui/dashboard/sidebar_wiring.h"

#include "core/error_zone.h"
#include "providers/permission_providers.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "providers/voice_providers.h"
#include "ui/dashboard/home_wiring.h"
#include "ui/dashboard/sidebar_actions.h"
#include "ui/panels/channel_sidebar.h"
#include "ui/refresh_on.h"

#include <QPointer>
#include <QSet>

#include <memory>

namespace quenli::ui::dashboard {

namespace {

panels::ChannelSidebarInputs sidebarInputs(const ServerActionDeps &deps, const QSet<QString> &collapsed)
{
    using services::NotificationMode;
    const panels::PanelDeps &panels = deps.panels;
    panels::ChannelSidebarInputs inputs;
    const auto &server = panels.servers.selectedServerProvider.read();
    if (server) {
        inputs.serverId = server->id;
        inputs.serverName = server->name;
        inputs.serverMode = panels.social.serverNotifSettingsProvider.read().value(server->id, NotificationMode::All);
    }
    inputs.loaded = panels.servers.channelsProvider.get().isLoaded();
    inputs.channels = panels.permissions.visibleChannelsProvider.read();
    inputs.categories = panels.servers.categoriesProvider.read();
    inputs.collapsed = collapsed;
    inputs.unread = panels.social.unreadChannelsProvider.read();
    inputs.channelModes = panels.social.channelNotifSettingsProvider.read();
    inputs.selectedChannelId = panels.servers.selectedChannelIdProvider.read();
    inputs.voiceChannelId = deps.voice.voiceChannelIdProvider.read();
    inputs.participants = deps.voice.voicePresenceMapProvider.read();
    inputs.manageChannels = panels.permissions.hasPermissionProvider(models::Permission::ManageChannels).read();
    return inputs;
}

} // namespace

panels::ChannelSidebar *makeChannelSidebar(ServerActionDeps deps, std::function<void()> onNavigate, QWidget *parent)
{
    auto sidebar = std::make_shared<QPointer<panels::ChannelSidebar>>();
    // The sidebar's own state: which categories are collapsed.
    auto collapsed = std::make_shared<QSet<QString>>();
    auto refresh = std::make_shared<std::function<void()>>();
    auto context = [sidebar] { return QPointer<QWidget>(sidebar->data()); };

    panels::ChannelSidebarActions actions;
    actions.toggleCategory = [collapsed, refresh](const QString &id) {
        if (!collapsed->remove(id))
            collapsed->insert(id);
        (*refresh)();
    };
    actions.openChannel
        = [deps, onNavigate](const models::Channel &channel) { openChannel(deps.panels, channel, onNavigate); };
    actions.joinVoice = [deps, context](const models::Channel &channel) { joinVoiceChannel(deps, context(), channel); };
    actions.drop = [deps](const QList<panels::SidebarItem> &items, int from, int to) {
        dropChannel(deps.panels, items, from, to);
    };
    actions.createChannel = [deps](const std::optional<QString> &categoryId) {
        core::detach(deps.panels.zone, createChannel(deps, categoryId));
    };
    actions.openServerMenu
        = [deps, context](QPoint at) { core::detach(deps.panels.zone, openServerHeaderMenu(deps, context(), at)); };
    actions.openListMenu
        = [deps, context](QPoint at) { core::detach(deps.panels.zone, openListAreaMenu(deps, context(), at)); };
    actions.openCategoryMenu = [deps, context](const models::ChannelCategory &category, QPoint at) {
        core::detach(deps.panels.zone, openCategoryMenu(deps, context(), category, at));
    };
    actions.openChannelMenu = [deps, context](const models::Channel &channel, QPoint at) {
        core::detach(deps.panels.zone, openChannelMenu(deps, context(), channel, at));
    };

    auto *widget = new panels::ChannelSidebar(
        deps.panels.theme, std::move(actions), makeHomeSidebar(deps, onNavigate), deps.panels.avatarPictures, parent);
    *sidebar = widget;
    *refresh
        = [widget, deps, collapsed] { widget->setModel(panels::channelSidebarFor(sidebarInputs(deps, *collapsed))); };
    const panels::PanelDeps &panels = deps.panels;
    refreshOn(widget, *refresh, panels.servers.selectedServerProvider, panels.servers.channelsProvider,
        panels.permissions.visibleChannelsProvider, panels.servers.categoriesProvider,
        panels.social.unreadChannelsProvider, panels.social.channelNotifSettingsProvider,
        panels.social.serverNotifSettingsProvider, panels.servers.selectedChannelIdProvider,
        deps.voice.voiceChannelIdProvider, deps.voice.voicePresenceMapProvider,
        panels.permissions.hasPermissionProvider(models::Permission::ManageChannels));
    return widget;
}

} // namespace quenli::ui::dashboard
