/*
 * Runs one or two voice clients against a backend and a shared fake media hub, and checks that
 * joining, moving, muting and leaving show both in the clients' presence lists and in the stored
 * voice_participants rows. Each test makes its accounts and server first, then the hub, then the
 * clients, so the clients are destroyed before the hub and accounts they refer to. Lists follow
 * the rows after events or fetches, so those checks poll with waitUntil; a check without a wait
 * marks something that must already hold at that point.
 */
#include "tst_voice_presence.h"

#include "support/backend_main.h"
#include "support/coro_test.h"
#include "voice_client.h"

#include <QJsonObject>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;
using media::fake::FakeMediaHub;
using providers::VoiceConnectionState;

namespace {

// Keeps the provider's order and does not sort, so a caller that compares with a sorted list tests
// the order as well.
QStringList idsIn(VoiceClient &client, const QString &channelId)
{
    QStringList ids;
    for (const models::VoicePresenceEntry &entry : client.voice.voiceChannelPresenceProvider(channelId).read())
        ids.append(entry.userId);
    return ids;
}

/// Shows the server, as the dashboard does, which observes its voice channels.
bool showServer(VoiceClient &client, const QString &serverId)
{
    // Without a loaded user no server is selected, and the caller's QVERIFY fails here instead of
    // at a later, less telling step.
    if (!client.waitForUser())
        return false;
    client.servers.selectedServerIdProvider.set(serverId);
    client.voice.voicePresenceObserverProvider.get();
    // Two stands for the lounge and the stage the tests use on each server. Returning before both
    // are observed would let a check on an empty stage pass for the wrong reason.
    return waitUntil([&] { return client.voice.voicePresenceObserverProvider.get().observed().size() >= 2; });
}

} // namespace

void TestVoicePresence::twoClientsMeetWithTheirTokensIdentity()
{
    // An exception that escaped a test slot would end the whole run. Caught below, it fails this
    // test alone and reports its text.
    try {
        VoiceAccount annAccount(QStringLiteral("ann"));
        VoiceAccount bobAccount(QStringLiteral("bob"));
        const VoiceServer server = createVoiceServer(annAccount, { &bobAccount });
        FakeMediaHub hub;
        // Both engines are built on the same hub, which is what lets the two clients meet in one
        // room.
        VoiceClient ann(annAccount, hub);
        VoiceClient bob(bobAccount, hub);
        // The main screen keeps the observer, which reports each own row.
        ann.voice.voicePresenceObserverProvider.get();
        bob.voice.voicePresenceObserverProvider.get();
        ann.join(server.lounge);
        bob.join(server.lounge);
        QCOMPARE(ann.service().connectionState(), VoiceConnectionState::Connected);
        QCOMPARE(bob.service().connectionState(), VoiceConnectionState::Connected);
        // Bob's join can end before Ann's room has heard of him, so the pointer is fetched only
        // after the wait has found it non-null.
        QVERIFY(waitUntil([&] { return ann.engine.lastRoom()->remote(bobAccount.userId); }));
        const media::RemoteParticipant *seen = ann.engine.lastRoom()->remote(bobAccount.userId);
        // Name and metadata are what VoiceClient::join handed over for Bob, read here from Ann's
        // side of the room.
        QCOMPARE(seen->name(), bobAccount.shownName);
        QCOMPARE(seen->metadata(), bobAccount.avatarPath);
        QCOMPARE(ann.engine.lastRoom()->name(), server.lounge);
        // Bob's arrival is heard.
        QCOMPARE(ann.sounds.played, QStringList({ QStringLiteral("join"), QStringLiteral("join") }));
        // The rows are read from the backend and not from a client, and may be written after the
        // join has ended, hence the wait.
        QVERIFY(waitUntil([&] { return rowsIn(server.lounge).size() == 2; }));
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestVoicePresence::joinedChannelListsItsParticipantsSortedById()
{
    try {
        VoiceAccount annAccount(QStringLiteral("ann"));
        VoiceAccount bobAccount(QStringLiteral("bob"));
        const VoiceServer server = createVoiceServer(annAccount, { &bobAccount });
        // Only Ann's display name is changed, and before either client exists, so neither can have
        // loaded the old one. The loop below then expects "Annie" for her and the plain username
        // for Bob.
        runTask(annAccount.client.from(QStringLiteral("users"))
                    .update(QJsonObject { { QStringLiteral("display_name"), QStringLiteral("Annie") } })
                    .eq(QStringLiteral("id"), annAccount.userId)
                    .execute());
        FakeMediaHub hub;
        VoiceClient ann(annAccount, hub);
        VoiceClient bob(bobAccount, hub);
        QVERIFY(showServer(ann, server.id));
        bob.voice.voicePresenceObserverProvider.get();
        ann.join(server.lounge);
        bob.join(server.lounge);
        // Which of the two ids sorts first is not known here, so the expected list is sorted as
        // well.
        QStringList expected { annAccount.userId, bobAccount.userId };
        expected.sort();
        QVERIFY(waitUntil([&] { return idsIn(ann, server.lounge) == expected; }));
        for (const models::VoicePresenceEntry &entry : ann.voice.voiceChannelPresenceProvider(server.lounge).read()) {
            if (entry.userId == annAccount.userId)
                QCOMPARE(entry.username, QStringLiteral("Annie"));
            else
                QCOMPARE(entry.username, bobAccount.username);
        }
        // showServer has the stage observed too, so an empty list means that nobody is there, not
        // that nobody looked.
        QVERIFY(idsIn(ann, server.stage).isEmpty());

        // Bob's mute reaches Ann through his row.
        bob.service().toggleMute();
        // If Bob is missing from the list for a moment the answer is false, and the wait simply
        // goes on.
        QVERIFY(waitUntil([&] {
            for (const auto &entry : ann.voice.voiceChannelPresenceProvider(server.lounge).read()) {
                if (entry.userId == bobAccount.userId)
                    return entry.muted;
            }
            return false;
        }));
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestVoicePresence::movingShowsTheOwnEntryInTheNewChannelOnly()
{
    try {
        VoiceAccount annAccount(QStringLiteral("ann"));
        const VoiceServer server = createVoiceServer(annAccount, {});
        FakeMediaHub hub;
        VoiceClient ann(annAccount, hub);
        QVERIFY(showServer(ann, server.id));
        ann.join(server.lounge);
        // Ann has to be listed in the lounge first, or her absence after the move would prove
        // nothing.
        QVERIFY(waitUntil([&] { return idsIn(ann, server.lounge) == QStringList { annAccount.userId }; }));

        // The row moves in place: the old list drops the user at once, the new one lists it after its event.
        providers::VoicePresenceObserver &observer = ann.voice.voicePresenceObserverProvider.get();
        // Takes the service's own payload and changes only the muted flag. The check on that flag
        // further down then shows that this payload reached the list, not a copy of the earlier
        // row.
        QJsonObject payload = ann.service().presencePayload();
        payload.insert(QStringLiteral("muted"), true);
        // Detached, not run to its end: the next check comes before the event loop turns again, so
        // the old list must already have changed when this call returns.
        core::detach(ann.zone, observer.track(server.stage, payload));
        QVERIFY(
            std::none_of(observer.state().value(server.lounge).cbegin(), observer.state().value(server.lounge).cend(),
                [&](const auto &entry) { return entry.userId == annAccount.userId; }));
        QVERIFY(waitUntil([&] { return idsIn(ann, server.stage) == QStringList { annAccount.userId }; }));
        // The wait above ended on a list of exactly one entry, so first() has something to return.
        QVERIFY(ann.voice.voiceChannelPresenceProvider(server.stage).read().first().muted);
        QCOMPARE(rowsIn(server.stage), QStringList { annAccount.userId });
        QVERIFY(rowsIn(server.lounge).isEmpty());

        // A payload without a user id does nothing.
        const int before = annAccount.requests;
        // The request count must stay the same, which shows that track ends before it turns to the
        // backend.
        runTask(observer.track(server.lounge, QJsonObject {}));
        QCOMPARE(annAccount.requests, before);
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestVoicePresence::leavingDeletesTheRowOnce()
{
    try {
        VoiceAccount annAccount(QStringLiteral("ann"));
        const VoiceServer server = createVoiceServer(annAccount, {});
        FakeMediaHub hub;
        VoiceClient ann(annAccount, hub);
        QVERIFY(showServer(ann, server.id));
        ann.join(server.lounge);
        QVERIFY(waitUntil([&] { return idsIn(ann, server.lounge) == QStringList { annAccount.userId }; }));
        // Runs the leave to its end, so the stored row must be gone right after it, while the
        // client's list may lag.
        runTask(ann.service().leave());
        // A fetch already under way may list the user once more; the delete's event settles it.
        QVERIFY(rowsIn(server.lounge).isEmpty());
        QVERIFY(waitUntil([&] { return idsIn(ann, server.lounge).isEmpty(); }));
        const int before = annAccount.requests;
        // The leave has already removed the row, so a second untrack of the same channel finds
        // nothing to do and sends no request.
        runTask(ann.voice.voicePresenceObserverProvider.get().untrack(server.lounge));
        QCOMPARE(annAccount.requests, before);
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestVoicePresence::aRowLeftByAnEarlierRunLeavesTheListsAtOnce()
{
    try {
        VoiceAccount annAccount(QStringLiteral("ann"));
        const VoiceServer server = createVoiceServer(annAccount, {});
        // What a run that died in the lounge left behind.
        runTask(admin()
                    .from(QStringLiteral("voice_participants"))
                    .insert(QJsonObject { { QStringLiteral("user_id"), annAccount.userId },
                        { QStringLiteral("channel_id"), server.lounge } })
                    .execute());
        // The client is made only after the row exists, so the row is one that it never tracked
        // itself.
        FakeMediaHub hub;
        VoiceClient ann(annAccount, hub);
        QVERIFY(showServer(ann, server.id));
        // The stale row must be listed before the cleanup, or the empty list afterwards would say
        // nothing.
        QVERIFY(waitUntil([&] { return idsIn(ann, server.lounge) == QStringList { annAccount.userId }; }));
        runTask(ann.voice.voicePresenceObserverProvider.get().cleanupOwnStaleRow());
        // Not only once a change event or the periodic fetch comes.
        QVERIFY(idsIn(ann, server.lounge).isEmpty());
        QVERIFY(rowsIn(server.lounge).isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestVoicePresence::theObservedChannelsFollowTheServerAndTheRoom()
{
    try {
        VoiceAccount annAccount(QStringLiteral("ann"));
        const VoiceServer first = createVoiceServer(annAccount, {});
        const VoiceServer second = createVoiceServer(annAccount, {});
        FakeMediaHub hub;
        VoiceClient ann(annAccount, hub);
        QVERIFY(showServer(ann, first.id));
        ann.join(first.lounge);
        QVERIFY(waitUntil([&] { return !idsIn(ann, first.lounge).isEmpty(); }));
        // Asks the observer anew on each call, as the set of channels changes during the test.
        const auto observed = [&] {
            QStringList ids = ann.voice.voicePresenceObserverProvider.get().observed();
            ids.sort();
            return ids;
        };
        // showServer only counted the channels. This makes sure the stage was among them, so that
        // its absence later means something.
        QVERIFY(observed().contains(first.stage));
        ann.servers.selectedServerIdProvider.set(second.id);
        // Seeing the new lounge shows that the switch has taken effect, so the checks on the old
        // channels need no wait of their own.
        QVERIFY(waitUntil([&] { return observed().contains(second.lounge); }));
        // The joined channel stays watched; the rest of the old server goes, lists and all.
        QVERIFY(observed().contains(first.lounge));
        QVERIFY(!observed().contains(first.stage));
        // The key itself has to go; an empty list left under it would fail.
        QVERIFY(!ann.voice.voicePresenceMapProvider.read().contains(first.stage));
        QVERIFY(!idsIn(ann, first.lounge).isEmpty());
        // Only the joined room still held the first server's lounge, so leaving it must end the
        // watching too.
        runTask(ann.service().leave());
        QVERIFY(waitUntil([&] { return !observed().contains(first.lounge); }));
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}
