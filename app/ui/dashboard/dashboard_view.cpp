/*
 * Works out what the dashboard shows from the current selection, as functions that keep no state.
 * viewFor picks one of three views from the server and friend flags; mainContentFor and headerFor
 * both go through it, so for the same ViewInputs the content area and the header agree on the
 * view.
 */
#include "ui/dashboard/dashboard_view.h"

namespace quenli::ui::dashboard {

DashboardView viewFor(bool serverSelected, bool friendSelected)
{
    if (serverSelected)
        return DashboardView::Server;
    return friendSelected ? DashboardView::DirectMessage : DashboardView::Home;
}

MainContent mainContentFor(const ViewInputs &inputs)
{
    switch (viewFor(inputs.serverSelected, inputs.friendId.has_value())) {
    case DashboardView::DirectMessage: {
        // friendId holds a value in this case, since viewFor gives DirectMessage only when it
        // does. A call with another friend leaves the conversation in place, whatever showCallView
        // says.
        const bool inCallWithFriend = inputs.activeCallFriendId && *inputs.activeCallFriendId == *inputs.friendId;
        return inCallWithFriend && inputs.showCallView ? MainContent::DirectCall : MainContent::Conversation;
    }
    case DashboardView::Home:
        return MainContent::Friends;
    case DashboardView::Server:
        break;
    }
    // Reached for the Server view alone. A channel type other than Voice counts as a text channel
    // here.
    if (!inputs.channelType)
        return MainContent::ChannelList;
    return *inputs.channelType == models::ChannelType::Voice ? MainContent::VoiceChannel : MainContent::ChannelChat;
}

HeaderModel headerFor(const HeaderInputs &inputs)
{
    HeaderModel model;
    model.menuButton = inputs.narrow;
    const ViewInputs &view = inputs.view;
    switch (viewFor(view.serverSelected, view.friendId.has_value())) {
    case DashboardView::DirectMessage: {
        model.titleIcon = panels::Icon::ChatBubble;
        model.title = inputs.friendName.isEmpty() ? QStringLiteral("...") : inputs.friendName;
        if (view.activeCallFriendId && *view.activeCallFriendId == *view.friendId) {
            model.callAction = CallAction::ToggleCallView;
            model.callViewShown = view.showCallView;
        } else {
            model.callAction = inputs.friendInCall ? CallAction::JoinCall : CallAction::StartCall;
        }
        model.pinnedButton = true;
        break;
    }
    case DashboardView::Home:
        model.titleIcon = panels::Icon::People;
        model.title = QStringLiteral("Friends");
        break;
    case DashboardView::Server:
        // Without a channel the icon and title stay empty and the pinned button off; the member
        // toggle below is set either way.
        if (view.channelType) {
            const bool voice = *view.channelType == models::ChannelType::Voice;
            model.titleIcon = voice ? panels::Icon::Speaker : panels::Icon::Hash;
            model.title = inputs.channelName;
            model.pinnedButton = !voice;
        }
        model.memberToggle = true;
        model.memberIcon = inputs.hasPanels ? panels::Icon::SidePanel : panels::Icon::People;
        model.memberToggleOn = inputs.showMembers;
        break;
    }
    return model;
}

} // namespace quenli::ui::dashboard
