/*
 * Checks two rules of the dashboard: mainContentFor(), which picks the main area's content, and
 * headerFor(), which builds the header above it. Each test is a pair of slots: the _data slot
 * fills a table of inputs and expected results, and Qt Test then runs the other slot once per row.
 * dmWith() and server() build the view state that both tables share. No widget is created, so a
 * failing row points at the rule and not at painting or layout.
 */
#include "tst_view_rules.h"

#include "metatypes.h"
#include "ui/dashboard/dashboard_view.h"

#include <QTest>

using namespace quenli::ui::dashboard;
using quenli::models::ChannelType;
using quenli::ui::panels::Icon;

// Table cells are stored in QVariant, so a struct used as a column type needs a metatype. The
// macro specialises a Qt template and therefore has to stand outside any namespace.
Q_DECLARE_METATYPE(ViewInputs)
Q_DECLARE_METATYPE(HeaderInputs)
Q_DECLARE_METATYPE(HeaderModel)

namespace {

const QString kFriend = QStringLiteral("f-1");
const QString kOther = QStringLiteral("f-2");

// The defaults describe a conversation without a call but with the call view wanted. The row "dm,
// no call" thus also proves that showCallView alone does not bring up the call.
ViewInputs dmWith(const QString &friendId, std::optional<QString> activeCall = {}, bool showCallView = true)
{
    ViewInputs view;
    view.friendId = friendId;
    view.activeCallFriendId = std::move(activeCall);
    view.showCallView = showCallView;
    return view;
}

// Leaves the friend and call fields at their defaults; std::nullopt means that the server is open
// with no channel chosen.
ViewInputs server(std::optional<ChannelType> channel)
{
    ViewInputs view;
    view.serverSelected = true;
    view.channelType = channel;
    return view;
}

} // namespace

void TestViewRules::mainContent_data()
{
    QTest::addColumn<ViewInputs>("inputs");
    QTest::addColumn<MainContent>("content");
    QTest::newRow("home") << ViewInputs {} << MainContent::Friends;
    QTest::newRow("dm, no call") << dmWith(kFriend) << MainContent::Conversation;
    QTest::newRow("dm, in call with the friend") << dmWith(kFriend, kFriend) << MainContent::DirectCall;
    // DirectCall needs both conditions: the call is with the friend on screen, and showCallView is
    // true. Here the ids match (f-1 and f-1) but the flag is false, so the chat stays.
    QTest::newRow("dm, in call with the friend, chat chosen")
        << dmWith(kFriend, kFriend, false) << MainContent::Conversation;
    // The flag is true here, so only the differing ids, f-1 against f-2, keep the call off the
    // screen.
    QTest::newRow("dm, in call with another friend") << dmWith(kFriend, kOther) << MainContent::Conversation;
    QTest::newRow("server, no channel") << server(std::nullopt) << MainContent::ChannelList;
    QTest::newRow("server, text channel") << server(ChannelType::Text) << MainContent::ChannelChat;
    QTest::newRow("server, voice channel") << server(ChannelType::Voice) << MainContent::VoiceChannel;
    // Friend and call carry the same id, as in the direct call row, yet the channel chat is
    // expected: serverSelected has to be decided before the friend is looked at.
    ViewInputs serverAndFriend = server(ChannelType::Text);
    serverAndFriend.friendId = kFriend;
    serverAndFriend.activeCallFriendId = kFriend;
    QTest::newRow("a selected friend is ignored in the server view") << serverAndFriend << MainContent::ChannelChat;
}

void TestViewRules::mainContent()
{
    QFETCH(ViewInputs, inputs);
    QFETCH(MainContent, content);
    QCOMPARE(mainContentFor(inputs), content);
}

void TestViewRules::headerPerView_data()
{
    QTest::addColumn<HeaderInputs>("inputs");
    QTest::addColumn<HeaderModel>("header");

    // Rows below are mostly copies of an earlier one with a field or two changed. Fields not set
    // here rely on the defaults of HeaderInputs and HeaderModel, so changing a default can shift
    // several rows at once.
    HeaderInputs home;
    HeaderModel homeHeader;
    homeHeader.titleIcon = Icon::People;
    homeHeader.title = QStringLiteral("Friends");
    QTest::newRow("home") << home << homeHeader;

    HeaderInputs narrowHome = home;
    narrowHome.narrow = true;
    HeaderModel narrowHomeHeader = homeHeader;
    narrowHomeHeader.menuButton = true;
    QTest::newRow("home, narrow: the menu button") << narrowHome << narrowHomeHeader;

    HeaderInputs dm;
    dm.view = dmWith(kFriend);
    dm.friendName = QStringLiteral("Bob");
    HeaderModel dmHeader;
    dmHeader.titleIcon = Icon::ChatBubble;
    dmHeader.title = QStringLiteral("Bob");
    dmHeader.callAction = CallAction::StartCall;
    dmHeader.pinnedButton = true;
    QTest::newRow("dm: voice and video call, pins") << dm << dmHeader;

    // An empty name stands for a friend whose name is not known yet; the title becomes "..." while
    // the buttons stay as they were.
    HeaderInputs dmUnknown = dm;
    dmUnknown.friendName.clear();
    HeaderModel dmUnknownHeader = dmHeader;
    dmUnknownHeader.title = QStringLiteral("...");
    QTest::newRow("dm, friend not cached") << dmUnknown << dmUnknownHeader;

    HeaderInputs dmRinging = dm;
    dmRinging.friendInCall = true;
    HeaderModel dmRingingHeader = dmHeader;
    dmRingingHeader.callAction = CallAction::JoinCall;
    QTest::newRow("dm, the pair's call rings: join") << dmRinging << dmRingingHeader;

    // Starts from the ringing row, so friendInCall is still true. ToggleCallView must therefore
    // win over JoinCall once the user's own call is with this friend.
    HeaderInputs dmInCall = dmRinging;
    dmInCall.view = dmWith(kFriend, kFriend, true);
    HeaderModel dmInCallHeader = dmHeader;
    dmInCallHeader.callAction = CallAction::ToggleCallView;
    dmInCallHeader.callViewShown = true;
    QTest::newRow("dm, in the call, call shown: offers the chat") << dmInCall << dmInCallHeader;

    HeaderInputs dmInCallChat = dmInCall;
    dmInCallChat.view.showCallView = false;
    HeaderModel dmInCallChatHeader = dmInCallHeader;
    dmInCallChatHeader.callViewShown = false;
    QTest::newRow("dm, in the call, chat shown: offers the call") << dmInCallChat << dmInCallChatHeader;

    // Expects the plain dm header unchanged: a call with f-2 neither turns the button for f-1 into
    // a toggle nor removes it.
    HeaderInputs dmOtherCall = dm;
    dmOtherCall.view = dmWith(kFriend, kOther);
    QTest::newRow("dm, in a call with someone else") << dmOtherCall << dmHeader;

    HeaderInputs text;
    text.view = server(ChannelType::Text);
    text.channelName = QStringLiteral("general");
    HeaderModel textHeader;
    textHeader.titleIcon = Icon::Hash;
    textHeader.title = QStringLiteral("general");
    textHeader.pinnedButton = true;
    textHeader.memberToggle = true;
    QTest::newRow("text channel") << text << textHeader;

    HeaderInputs textMembers = text;
    textMembers.hasPanels = true;
    textMembers.showMembers = true;
    HeaderModel textMembersHeader = textHeader;
    textMembersHeader.memberIcon = Icon::SidePanel;
    textMembersHeader.memberToggleOn = true;
    QTest::newRow("text channel, panels, members on") << textMembers << textMembersHeader;

    HeaderInputs voice;
    voice.view = server(ChannelType::Voice);
    voice.channelName = QStringLiteral("Lounge");
    HeaderModel voiceHeader;
    voiceHeader.titleIcon = Icon::Speaker;
    voiceHeader.title = QStringLiteral("Lounge");
    voiceHeader.memberToggle = true;
    QTest::newRow("voice channel: no pins") << voice << voiceHeader;

    // Title and icon stay at their defaults, but the member toggle is still offered because it
    // belongs to the server and not to a channel.
    HeaderInputs noChannel;
    noChannel.view = server(std::nullopt);
    HeaderModel noChannelHeader;
    noChannelHeader.memberToggle = true;
    QTest::newRow("server without channel: no title") << noChannel << noChannelHeader;
}

void TestViewRules::headerPerView()
{
    QFETCH(HeaderInputs, inputs);
    QFETCH(HeaderModel, header);
    // Comparing field by field makes a failure name the field that differs. A field added to
    // HeaderModel goes unchecked until it gets its own line here.
    const HeaderModel built = headerFor(inputs);
    QCOMPARE(built.menuButton, header.menuButton);
    QCOMPARE(built.titleIcon, header.titleIcon);
    QCOMPARE(built.title, header.title);
    QCOMPARE(built.callAction, header.callAction);
    QCOMPARE(built.callViewShown, header.callViewShown);
    QCOMPARE(built.pinnedButton, header.pinnedButton);
    QCOMPARE(built.memberToggle, header.memberToggle);
    QCOMPARE(built.memberIcon, header.memberIcon);
    QCOMPARE(built.memberToggleOn, header.memberToggleOn);
}
