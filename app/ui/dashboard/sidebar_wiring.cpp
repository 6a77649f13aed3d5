/*
 * Builds the channel sidebar, connects its actions and keeps its model current. sidebarInputs()
 * gathers the state of the providers and the collapsed categories into one value, from which
 * channelSidebarFor() makes the model. A change published by a watched provider, or a category
 * being toggled, runs the same refresh. Actions go the other way: they call the functions of
 * sidebar_actions.h, whose changes come back through the providers. Sidebar, collapsed set and
 * refresh sit behind shared pointers, because the actions are made before the widget.
 */
#include "ui/dashboard/sidebar_wiring.h"

#include "core/error_zone.h"
#include "providers/auth_providers.h"
#include "providers/permission_providers.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "providers/voice_providers.h"
#include "ui/dashboard/home_wiring.h"
#include "ui/dashboard/sidebar_actions.h"
#include "ui/kit/context_menu.h"
#include "ui/panels/channel_sidebar.h"
#include "ui/refresh_on.h"
#include "ui/voice/volume_slider.h"

#include <QPointer>
#include <QSet>

#include <memory>

namespace quenli::ui::dashboard {

namespace {

// Reads everything anew on each call and keeps nothing, so the resulting model shows a single
// moment.
panels::ChannelSidebarInputs sidebarInputs(const ServerActionDeps &deps, const QSet<QString> &collapsed)
{
    using services::NotificationMode;
    const panels::PanelDeps &panels = deps.panels;
    panels::ChannelSidebarInputs inputs;
    const auto &server = panels.servers.selectedServerProvider.read();
    // Without a selected server the id, name and mode keep their defaults, while the rest is still
    // read.
    if (server) {
        inputs.serverId = server->id;
        inputs.serverName = server->name;
        inputs.serverMode = panels.social.serverNotifSettingsProvider.read().value(server->id, NotificationMode::All);
    }
    // Passed separately, because an empty channel list alone does not tell whether loading has
    // finished.
    inputs.loaded = panels.servers.channelsProvider.get().isLoaded();
    inputs.channels = panels.permissions.visibleChannelsProvider.read();
    inputs.categories = panels.servers.categoriesProvider.read();
    inputs.collapsed = collapsed;
    inputs.unread = panels.social.unreadChannelsProvider.read();
    inputs.channelModes = panels.social.channelNotifSettingsProvider.read();
    inputs.selectedChannelId = panels.servers.selectedChannelIdProvider.read();
    inputs.voiceChannelId = deps.voice.voiceChannelIdProvider.read();
    inputs.participants = deps.voice.voicePresenceMapProvider.read();
    panels::OwnVoiceState &own = inputs.ownVoice;
    if (const auto &me = panels.auth.currentUserProvider.read()) {
        own.userId = me->id;
        own.displayName = panels::shownName(*me);
        own.avatarPath = me->avatarPath;
    }
    // Taken from the value read above, so the user's own row and the joined room agree within one
    // model.
    own.joinedChannelId = inputs.voiceChannelId;
    own.connected = deps.voice.voiceConnectedProvider.read();
    own.muted = deps.voice.voiceMutedProvider.read();
    own.deafened = deps.voice.voiceDeafenedProvider.read();
    own.cameraOn = deps.voice.voiceCameraProvider.read();
    own.screenSharing = deps.voice.voiceScreenShareProvider.read();
    own.talking = deps.voice.voiceTalkingProvider.read();
    inputs.manageChannels = panels.permissions.hasPermissionProvider(models::Permission::ManageChannels).read();
    return inputs;
}

} // namespace

panels::ChannelSidebar *makeChannelSidebar(ServerActionDeps deps, std::function<void()> onNavigate, QWidget *parent)
{
    // Filled once the widget exists. The QPointer turns null when the sidebar is destroyed, so
    // context() then gives null and a late action finds that there is no place to show anything.
    auto sidebar = std::make_shared<QPointer<panels::ChannelSidebar>>();
    // The sidebar's own state: which categories are collapsed.
    auto collapsed = std::make_shared<QSet<QString>>();
    auto refresh = std::make_shared<std::function<void()>>();
    auto context = [sidebar] { return QPointer<QWidget>(sidebar->data()); };

    panels::ChannelSidebarActions actions;
    // remove() is true only when the id was in the set: the first toggle inserts it and collapses
    // the category, the second takes it out again. The set is no provider and nothing watches it,
    // so the refresh has to be called by hand.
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
    // The action returns at once; the coroutine runs on in the zone and holds its own copy of
    // `deps`.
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

    actions.openParticipantMenu = [deps, context](const panels::VoiceParticipantRow &participant, QPoint at) {
        QPointer<QWidget> sidebar = context();
        if (!sidebar)
            return;
        // The menu's actions keep only the user's id, not the row, which is a reference valid for
        // this call and may be replaced while the menu is open.
        const QString userId = participant.userId;
        voice::ParticipantMenuActions menu;
        menu.setVolume = [&voice = deps.voice, userId](
                             double volume) { voice.voiceServiceProvider.get().setUserVolume(userId, volume); };
        // Both are checked again on the tap, since the sidebar may have gone while the menu was
        // open.
        menu.viewProfile = [show = deps.panels.showProfile, sidebar, userId] {
            if (show && sidebar)
                show(sidebar, userId);
        };
        // The volume as it is when the menu opens; the slider keeps its own from then on.
        const double volume = deps.voice.userVolumesProvider.read().value(userId, 1.0);
        core::detach(deps.panels.zone,
            kit::showQuenliContextMenu(sidebar, deps.panels.theme, at,
                voice::participantMenuItems(deps.panels.theme, volume, std::move(menu))));
    };

    // The actions are moved into the widget here, so all of them must be set by now.
    auto *widget = new panels::ChannelSidebar(
        deps.panels.theme, std::move(actions), makeHomeSidebar(deps, onNavigate), deps.panels.avatarPictures, parent);
    *sidebar = widget;
    *refresh
        = [widget, deps, collapsed] { widget->setModel(panels::channelSidebarFor(sidebarInputs(deps, *collapsed))); };
    const panels::PanelDeps &panels = deps.panels;
    // These are the providers that sidebarInputs() reads. One that is read there but missing here
    // would show its changes only at the next refresh for another reason. `*refresh` passes the
    // function itself, so it must be filled before this call.
    refreshOn(widget, *refresh, panels.servers.selectedServerProvider, panels.servers.channelsProvider,
        panels.permissions.visibleChannelsProvider, panels.servers.categoriesProvider,
        panels.social.unreadChannelsProvider, panels.social.channelNotifSettingsProvider,
        panels.social.serverNotifSettingsProvider, panels.servers.selectedChannelIdProvider,
        deps.voice.voiceChannelIdProvider, deps.voice.voicePresenceMapProvider, panels.auth.currentUserProvider,
        deps.voice.voiceConnectedProvider, deps.voice.voiceMutedProvider, deps.voice.voiceDeafenedProvider,
        deps.voice.voiceCameraProvider, deps.voice.voiceScreenShareProvider, deps.voice.voiceTalkingProvider,
        panels.permissions.hasPermissionProvider(models::Permission::ManageChannels));
    return widget;
}

} // namespace quenli::ui::dashboard
