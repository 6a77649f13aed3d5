#pragma once

#include "models/channel.h"
#include "ui/panels/icons.h"

#include <QString>

#include <optional>

namespace quenli::ui::dashboard {

/// Which of the three views the selection gives.
enum class DashboardView { DirectMessage, Home, Server };

/// A selected server wins; without one, a selected friend opens the conversation.
DashboardView viewFor(bool serverSelected, bool friendSelected);

/// What fills the content area under the header.
enum class MainContent {
    Conversation, // the direct-message list above its composer
    DirectCall, // the call with the selected friend
    Friends, // the friends page
    ChannelList, // the channel's list, without composer (no channel open)
    ChannelChat, // the text channel's list above its composer
    VoiceChannel, // the voice channel's view
};

/// The selection as the layout reads it.
struct ViewInputs {
    bool serverSelected = false;
    std::optional<QString> friendId;
    /// The selected channel's record, when the server's list holds it.
    std::optional<models::ChannelType> channelType;
    std::optional<QString> activeCallFriendId;
    bool showCallView = true;
};

MainContent mainContentFor(const ViewInputs &inputs);

/// The header's right-hand call actions in the direct-message view.
enum class CallAction {
    None,
    /// The selected friend is in the active call: switch between chat and call.
    ToggleCallView,
    /// The pair's call rings or runs already: join it without ringing.
    JoinCall,
    /// Voice Call and Video Call.
    StartCall,
};

struct HeaderInputs {
    ViewInputs view;
    bool narrow = false;
    /// The selected friend's pair has a call (ringing or active).
    bool friendInCall = false;
    /// The selected channel's name, or the selected friend's shown name.
    QString channelName;
    QString friendName;
    bool hasPanels = false;
    bool showMembers = false;
};

/// What the 48-pixel header shows, left to right.
struct HeaderModel {
    bool menuButton = false;
    std::optional<panels::Icon> titleIcon;
    QString title;
    CallAction callAction = CallAction::None;
    /// For ToggleCallView: the call is shown, so the button offers the chat.
    bool callViewShown = false;
    bool pinnedButton = false;
    bool memberToggle = false;
    panels::Icon memberIcon = panels::Icon::People;
    bool memberToggleOn = false;

    bool operator==(const HeaderModel &) const = default;
};

HeaderModel headerFor(const HeaderInputs &inputs);

} // namespace quenli::ui::dashboard
