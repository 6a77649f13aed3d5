/*
 * Tests the holders that mirror the voice and call services for the rest of the app. The services
 * change first and the holders follow on a later turn of the event loop, so the tests read a
 * holder straight after an action to see the old value, then poll for the new one. They also cover
 * which server's leave ends a voice room, and what a token refresh and a sign-out do to a running
 * call. Accounts and servers are created on the backend, while media runs through a fake hub.
 */
#include "tst_voice_holders.h"

#include "flows/voice_exit.h"
#include "models/friendship.h"
#include "supabase/auth_client.h"
#include "support/backend_main.h"
#include "support/coro_test.h"
#include "voice_client.h"

#include <QTest>

using namespace quenli;
using namespace quenli::testing;
using media::fake::FakeMediaHub;
using providers::VoiceConnectionState;

void TestVoiceHolders::mirrorsChangeAfterTheLoopAndClearOnLeave()
{
    try {
        VoiceAccount annAccount(QStringLiteral("ann"));
        const VoiceServer server = createVoiceServer(annAccount, {});
        FakeMediaHub hub;
        VoiceClient ann(annAccount, hub);
        providers::VoiceProviders &voice = ann.voice;
        ann.join(server.lounge);
        QVERIFY(waitUntil([&] { return voice.voiceConnectedProvider.read(); }));
        QCOMPARE(voice.voiceChannelIdProvider.read(), std::optional(server.lounge));
        QCOMPARE(voice.voiceConnectionStateProvider.read(), VoiceConnectionState::Connected);
        // The holder must point at the very room object the service uses, not at an equal one.
        QCOMPARE(voice.voiceRoomProvider.read().data(), ann.service().room());

        // Both toggles are plain calls, so the loop does not run before the two checks below. The
        // camera toggle after them is a task and does run it; moving it up would spoil those
        // checks.
        ann.service().toggleMute();
        ann.service().toggleDeafen();
        // Nothing changes before the event loop runs.
        QVERIFY(!voice.voiceMutedProvider.read());
        QVERIFY(!voice.voiceDeafenedProvider.read());
        runTask(ann.service().toggleCamera());
        QVERIFY(waitUntil([&] {
            return voice.voiceMutedProvider.read() && voice.voiceDeafenedProvider.read()
                && voice.voiceCameraProvider.read();
        }));

        runTask(ann.service().leave());
        // The service has already left, but the holder still has the old channel. A wait placed
        // before this line would make the check fail.
        QVERIFY(voice.voiceChannelIdProvider.read());
        QVERIFY(waitUntil([&] { return !voice.voiceChannelIdProvider.read(); }));
        // Read without further waiting, so these holders must be cleared no later than the channel
        // id.
        QVERIFY(!voice.voiceConnectedProvider.read());
        QVERIFY(!voice.voiceMutedProvider.read());
        QVERIFY(!voice.voiceDeafenedProvider.read());
        QVERIFY(!voice.voiceCameraProvider.read());
        QVERIFY(!voice.voiceScreenShareProvider.read());
        QVERIFY(voice.voiceTalkingProvider.read().isEmpty());
        QCOMPARE(voice.voiceConnectionStateProvider.read(), VoiceConnectionState::Disconnected);
        QVERIFY(!voice.voiceRoomProvider.read());
        QVERIFY(ann.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestVoiceHolders::leavingAServerLeavesOnlyItsOwnVoiceRoom()
{
    try {
        VoiceAccount annAccount(QStringLiteral("ann"));
        const VoiceServer club = createVoiceServer(annAccount, {});
        const VoiceServer other = createVoiceServer(annAccount, {});
        FakeMediaHub hub;
        VoiceClient ann(annAccount, hub);
        providers::ServerProviders &servers = ann.servers;
        // Starts the leave, gives it time to take effect, and returns the channel still held: the
        // lounge id if the room was kept, or empty if there is none.
        const auto leaving = [&](const QString &serverId) {
            flows::leaveVoiceIfInServer(ann.voice, servers, ann.zone, serverId);
            VoiceClient::settle();
            return ann.voice.voiceChannelIdProvider.read();
        };
        // Selecting a server loads its channels later, and the leave decides by the channels known
        // at that moment. Waiting for the server's lounge to be listed keeps the previous server's
        // channels from deciding the result.
        const auto select = [&](const VoiceServer &server) {
            servers.selectedServerIdProvider.set(server.id);
            return waitUntil([&] {
                const QList<models::Channel> &channels = servers.channelsProvider.read();
                return std::any_of(channels.cbegin(), channels.cend(),
                    [&](const models::Channel &c) { return c.id == server.lounge; });
            });
        };

        // Out of a room nothing happens.
        QVERIFY(select(club));
        QCOMPARE(leaving(club.id), std::optional<QString>());

        ann.join(club.lounge);
        QVERIFY(waitUntil([&] { return ann.voice.voiceConnectedProvider.read(); }));
        // Another server's leave keeps the room; so does the room's own server
        // while another server is selected, whose channels are the ones known.
        QCOMPARE(leaving(other.id), std::optional(club.lounge));
        QVERIFY(select(other));
        QCOMPARE(leaving(club.id), std::optional(club.lounge));
        // Its own server, selected: the room is left.
        QVERIFY(select(club));
        // Called directly because a real leave takes backend requests too: the holder and then the
        // presence rows are polled instead of being read once after settling.
        flows::leaveVoiceIfInServer(ann.voice, servers, ann.zone, club.id);
        QVERIFY(waitUntil([&] { return !ann.voice.voiceChannelIdProvider.read(); }));
        QVERIFY(waitUntil([&] { return rowsIn(club.lounge).isEmpty(); }));
        QVERIFY(ann.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestVoiceHolders::aTokenRefreshKeepsTheCallAndSignOutEndsIt()
{
    try {
        VoiceAccount annAccount(QStringLiteral("ann"));
        VoiceAccount bobAccount(QStringLiteral("bob"));
        befriend(annAccount, bobAccount);
        FakeMediaHub hub;
        VoiceClient ann(annAccount, hub);
        QVERIFY(ann.waitForUser());
        providers::VoiceProviders &voice = ann.voice;
        // The address is kept to tell later whether the service was rebuilt; it is not used after
        // the sign-out.
        providers::CallService *calls = &voice.callServiceProvider.get();
        runTask(calls->joinCall(annAccount.userId, bobAccount.userId, QString(), annAccount.username, false));
        const QString room = models::Friendship::roomNameForPair(annAccount.userId, bobAccount.userId);
        QVERIFY(waitUntil([&] { return voice.voiceConnectedProvider.read(); }));
        QCOMPARE(voice.voiceChannelIdProvider.read(), std::optional(room));
        QCOMPARE(voice.activeCallFriendIdProvider.read(), std::optional(bobAccount.userId));

        // The refresh brings back the same user id, so comparing users could not show that it had
        // arrived. The revision grows even when the user is the same.
        const quint64 before = ann.auth.currentUserProvider.revision();
        runTask(annAccount.client.auth().setSession(annAccount.client.auth().session()->refreshToken));
        QVERIFY(waitUntil([&] { return ann.auth.currentUserProvider.revision() > before; }));
        QVERIFY(waitUntil([&] {
            const auto &user = ann.auth.currentUserProvider.read();
            return user && user->id == annAccount.userId;
        }));
        // A rebuild set off by the refresh would come late, so it gets time to happen before the
        // addresses are compared.
        VoiceClient::settle();
        QCOMPARE(&voice.callServiceProvider.get(), calls);
        QCOMPARE(voice.activeCallFriendIdProvider.read(), std::optional(bobAccount.userId));

        runTask(annAccount.client.auth().signOut());
        // Signing out clears the call holders, and once the friend is gone the other two must be
        // clear as well.
        QVERIFY(waitUntil([&] { return !voice.activeCallFriendIdProvider.read(); }));
        QVERIFY(voice.friendsInCallProvider.read().isEmpty());
        QVERIFY(!voice.callRingingProvider.read());
        // The room is left only through the voice service.
        QCOMPARE(voice.voiceChannelIdProvider.read(), std::optional(room));
        QVERIFY(voice.voiceConnectedProvider.read());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}
