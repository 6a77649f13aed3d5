/*
 * Drives a voice service through joined rooms on a fake media hub and checks what comes out: the
 * service's own state, the events it emits, the operations the engine recorded and the preferences
 * it stored. A test first sets up failures, limits or levels on the engine, then joins, toggles
 * something, and lets the event loop run before it reads events. Event checks take the log's
 * length beforehand, so what the join emitted is not counted. Slots ending in _data supply the
 * rows for their namesakes, and one shared fixture puts two users into the same room.
 */
#include "tst_voice_media.h"

#include "media/fake/fake_remote_participant.h"
#include "providers/publish_grant.h"
#include "providers/screen_share_presets.h"
#include "support/coro_test.h"
#include "voice_rig.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;
using media::fake::FakeMediaHub;

namespace {

// Skipping empty parts makes an empty text give an empty list instead of a list with one empty
// string. "mute:1 mute:0" gives two entries, in the order the events must come.
QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
}

// Keeps the order and the repeats of the events, so a comparison also catches a doubled or swapped
// one. Other events recorded from index from onwards are dropped.
QStringList muteEvents(const VoiceRig &rig, qsizetype from)
{
    QStringList found;
    for (const QString &event : rig.eventsSince(from)) {
        if (event.startsWith(u"mute:"))
            found.append(event);
    }
    return found;
}

/// Ann and Bob in the lounge, each seeing the other.
struct TwoInARoom {
    TwoInARoom()
        : ann(hub, QStringLiteral("u-ann"))
        , bob(hub, QStringLiteral("u-bob"))
    {
        // Both joins use the one hub, which is what lets the two rigs meet as remote participants.
        ann.joinRoom(kLounge);
        bob.joinRoom(kLounge);
        // The result is kept in a field because a QVERIFY here would only return from the
        // constructor and the test would run on. Tests must therefore check ready before they
        // touch a remote participant.
        ready = waitUntil(
            [&] { return ann.room()->remote(QStringLiteral("u-bob")) && bob.room()->remote(QStringLiteral("u-ann")); });
    }
    // Declared before the rigs that are built on it: members are created in this order and
    // destroyed in reverse, so the hub outlives both rigs.
    FakeMediaHub hub;
    VoiceRig ann;
    VoiceRig bob;
    bool ready = false;
};
} // namespace

// Each row is a list of toggles, the mute events they must cause together, and the final mute
// state. The rows pin down how deafening and muting by hand affect each other.
void TestVoiceMedia::muteAndDeafenSequences_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("muteEvents");
    QTest::addColumn<bool>("muted");

    // Deafening also mutes, and undeafening takes back the mute it caused.
    QTest::newRow("deafen, undeafen") << words("deafen deafen") << words("mute:1 mute:0") << false;
    // Step by step: deafen gives mute:1, the unmute by hand gives mute:0, and the undeafen finds
    // nothing left to take back, so there is no third event.
    QTest::newRow("deafen, unmute by hand, undeafen") << words("deafen mute deafen") << words("mute:1 mute:0") << false;
    // The mute was there before the deafening, so undeafening leaves it alone: one event in three
    // steps, and still muted at the end.
    QTest::newRow("muted, deafen, undeafen") << words("mute deafen deafen") << words("mute:1") << true;
    QTest::newRow("mute, unmute") << words("mute mute") << words("mute:1 mute:0") << false;
}

void TestVoiceMedia::muteAndDeafenSequences()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, muteEvents);
    QFETCH(bool, muted);
    FakeMediaHub hub;
    VoiceRig rig(hub);
    rig.joinRoom(kLounge);
    // Taken after the join, so that only the toggles below are measured.
    const qsizetype before = rig.events.size();
    for (const QString &step : steps) {
        if (step == u"deafen")
            rig.service->toggleDeafen();
        else
            rig.service->toggleMute();
    }
    // Nothing reaches the listeners until the event loop runs.
    QCOMPARE(rig.events.size(), before);
    VoiceRig::settle();
    // The leading :: is needed: QFETCH has declared a local variable of the same name, which hides
    // the helper function.
    QCOMPARE(::muteEvents(rig, before), muteEvents);
    QCOMPARE(rig.service->isMuted(), muted);
    // The service's flag and the published track must agree, or the user would be shown as muted
    // while still being heard, or the other way round.
    QCOMPARE(rig.room()->localParticipant()->microphonePublication()->isMuted(), muted);
    QCOMPARE(rig.tracked.last().value(u"muted").toBool(), muted);
    // The call kit must hear the final state too: for the row that ends muted, the last call is
    // "muted ", the room and " 1".
    QCOMPARE(rig.callKit.calls.last(),
        QStringLiteral("muted ") + kLounge + (muted ? QStringLiteral(" 1") : QStringLiteral(" 0")));
}

// A failed microphone leaves the user in the room but muted, and toggling only reports the denial.
void TestVoiceMedia::unmuteIsRefusedWhenTheMicrophoneFailed()
{
    FakeMediaHub hub;
    VoiceRig rig(hub);
    // Set before joining, because the join is what tries to open the microphone.
    rig.engine.fail(QStringLiteral("microphone"));
    rig.joinRoom(kLounge);
    QVERIFY(rig.service->isMuted());
    QVERIFY(rig.service->isMicUnavailable());
    QVERIFY(rig.events.contains(QStringLiteral("mute:1")));
    const qsizetype before = rig.events.size();
    // The refusal shows up as one more micDenied and nothing else: no mute event, so listeners
    // never see an unmute that did not happen.
    rig.service->toggleMute();
    VoiceRig::settle();
    QCOMPARE(rig.micDenied, 1);
    QVERIFY(rig.service->isMuted());
    QCOMPARE(rig.events.size(), before);
}

// Joining muted by choice publishes no microphone track at all, so the first unmute has to publish
// one instead of just lifting a mute.
void TestVoiceMedia::startMutedPublishesTheMicrophoneOnUnmute()
{
    FakeMediaHub hub;
    VoiceRig rig(hub);
    // The second member of the options, true, asks to start muted; the connect call must then
    // carry microphone as false.
    rig.joinRoom(kLounge, { std::nullopt, true });
    QCOMPARE(rig.engine.operations(QStringLiteral("room.connect")).first().args.value(QStringLiteral("microphone")),
        QVariant(false));
    QVERIFY(rig.service->isMuted());
    // Tells a chosen mute from a failed microphone; only the latter makes toggleMute refuse.
    QVERIFY(!rig.service->isMicUnavailable());
    QVERIFY(!rig.room()->localParticipant()->microphonePublication());
    rig.service->toggleMute();
    // toggleMute returns before the track is published, so the test has to wait for it.
    QVERIFY(waitUntil([&] { return rig.room()->localParticipant()->isMicrophoneEnabled(); }));
    QVERIFY(!rig.service->isMuted());
}

// Deafening switches off the audio publications of those present and has to be applied again to
// tracks that appear later.
void TestVoiceMedia::deafenSilencesEveryoneAlsoWhoComesLater()
{
    TwoInARoom two;
    QVERIFY(two.ready);
    two.ann.service->toggleDeafen();
    const auto *bobSeen = two.ann.room()->remote(QStringLiteral("u-bob"));
    QVERIFY(!bobSeen->remoteAudioPublications().first()->isEnabled());

    // Carol joins while Ann is already deafened, so her audio must arrive switched off without
    // another toggle.
    VoiceRig carol(two.hub, QStringLiteral("u-carol"));
    carol.joinRoom(kLounge);
    // Waits for a publication and not just for the participant, since calling first() on an empty
    // list is not allowed.
    QVERIFY(waitUntil([&] {
        const auto *seen = two.ann.room()->remote(QStringLiteral("u-carol"));
        return seen && !seen->remotePublications().isEmpty();
    }));
    QVERIFY(!two.ann.room()->remote(QStringLiteral("u-carol"))->remoteAudioPublications().first()->isEnabled());

    two.ann.service->toggleDeafen();
    for (const QString &who : { QStringLiteral("u-bob"), QStringLiteral("u-carol") })
        QVERIFY(two.ann.room()->remote(who)->remoteAudioPublications().first()->isEnabled());
    // Three joins, three sounds: Ann's own, Bob's and Carol's. The exact list also shows that
    // deafening and undeafening play nothing.
    QCOMPARE(
        two.ann.sounds.played, QStringList({ QStringLiteral("join"), QStringLiteral("join"), QStringLiteral("join") }));
}

void TestVoiceMedia::cameraOnOffAndFailure()
{
    FakeMediaHub hub;
    VoiceRig rig(hub);
    // Outside a room the toggle has no effect and does not throw.
    runTask(rig.service->toggleCamera());
    QVERIFY(!rig.service->isCameraOn());
    rig.joinRoom(kLounge);
    qsizetype before = rig.events.size();
    runTask(rig.service->toggleCamera());
    QCOMPARE(rig.room()->localParticipant()->videoPublications().size(), 1);
    runTask(rig.service->toggleCamera());
    VoiceRig::settle();
    // Switching off removes the publication; it is not kept as a muted track.
    QVERIFY(rig.room()->localParticipant()->videoPublications().isEmpty());
    QCOMPARE(rig.eventsSince(before), QStringList({ QStringLiteral("camera:1"), QStringLiteral("camera:0") }));
    QCOMPARE(rig.tracked.last().value(u"camera_on").toBool(), false);

    // From here on the camera cannot be opened. The service announces it as on and then takes that
    // back, so listeners get the same pair of events as for a real on and off.
    rig.engine.fail(QStringLiteral("camera"));
    before = rig.events.size();
    runTask(rig.service->toggleCamera());
    VoiceRig::settle();
    QCOMPARE(rig.eventsSince(before), QStringList({ QStringLiteral("camera:1"), QStringLiteral("camera:0") }));
    QVERIFY(!rig.service->isCameraOn());
}

// Capture settings and bitrate are looked up separately, so a row can hit one table and miss the
// other. The size, captureFps and presetBitrate columns belong to the first lookup, kbps to the
// second.
void TestVoiceMedia::screenSharePresets_data()
{
    QTest::addColumn<int>("resolution");
    QTest::addColumn<int>("fps");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("captureFps");
    QTest::addColumn<int>("presetBitrate");
    QTest::addColumn<int>("kbps");

    // This row and the next have the same capture values and differ only in bitrate, 12000 against
    // 5000 kbps.
    QTest::newRow("1440p60") << 1440 << 60 << QSize(2560, 1440) << 30 << 6'000'000 << 12000;
    QTest::newRow("1440p15") << 1440 << 15 << QSize(2560, 1440) << 30 << 6'000'000 << 5000;
    QTest::newRow("1080p30") << 1080 << 30 << QSize(1920, 1080) << 30 << 4'000'000 << 5000;
    // A bitrate outside the table falls back by resolution: 3000 for 1080 here and for 720 and 900
    // below, 2000 for 480.
    QTest::newRow("1080p10, outside the table") << 1080 << 10 << QSize(1920, 1080) << 15 << 2'500'000 << 3000;
    QTest::newRow("720p15") << 720 << 15 << QSize(1280, 720) << 15 << 1'500'000 << 1500;
    // The fallback can exceed the listed value of a faster share: 720p5 gets 3000 kbps while
    // 720p15 gets 1500.
    QTest::newRow("720p5") << 720 << 5 << QSize(1280, 720) << 5 << 400'000 << 3000;
    // At 480 the capture drops to 640x360 at 3 frames per second, even though 60 were asked for.
    QTest::newRow("480p60") << 480 << 60 << QSize(640, 360) << 3 << 200'000 << 2000;
    // A height between two presets gets the lower one: 900 is captured as 1280x720.
    QTest::newRow("900p30") << 900 << 30 << QSize(1280, 720) << 15 << 1'500'000 << 3000;
}

void TestVoiceMedia::screenSharePresets()
{
    QFETCH(int, resolution);
    QFETCH(int, fps);
    const media::ScreenShareCaptureOptions preset = providers::screenShareCapturePreset(resolution, fps);
    QTEST(QSize(preset.width, preset.height), "size");
    QTEST(preset.fps, "captureFps");
    QTEST(preset.presetBitrate, "presetBitrate");
    // The requested rate is passed on unchanged next to the preset's own: 1440p60 has a preset
    // rate of 30 but a maxFrameRate of 60.
    QCOMPARE(preset.maxFrameRate, fps);
    QVERIFY(!preset.captureAudio);
    QTEST(providers::screenShareBitrateKbps(resolution, fps), "kbps");
}

// Follows a request for one source through to the capture and publish calls. fps comes before
// resolution here, the reverse of the preset table above.
void TestVoiceMedia::screenShareOfASource_data()
{
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<bool>("fromPreferences");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("captureFps");
    QTest::addColumn<int>("maxBitrate");
    /// The engine's largest share; none: no limit below the table.
    QTest::addColumn<std::optional<media::ScreenShareLimits>>("limits");
    QTest::addColumn<int>("sentFps");

    // A typed empty value, because a column accepts only data of exactly its own type and a bare
    // std::nullopt has another.
    const std::optional<media::ScreenShareLimits> none;
    // The bitrate is now in bits per second: the table's 12000 kbps become 12'000'000.
    QTest::newRow("1440p60") << 60 << 1440 << false << 2560 << 30 << 12'000'000 << none << 60;
    QTest::newRow("1080p10") << 10 << 1080 << false << 1920 << 15 << 3'000'000 << none << 10;
    QTest::newRow("720p5") << 5 << 720 << false << 1280 << 5 << 3'000'000 << none << 5;
    QTest::newRow("stored 720p15") << 15 << 720 << true << 1280 << 15 << 1'500'000 << none << 15;
    // The engine's limit caps both numbers before the lookup: 1440 becomes 720 and 60 becomes 30,
    // hence a width of 1280, a preset rate of 15 and 2'500'000 bits.
    QTest::newRow("1440p60 on an engine that sends 720p30")
        << 60 << 1440 << false << 1280 << 15 << 2'500'000 << std::optional(media::ScreenShareLimits { 720, 30 }) << 30;
    // Stored preferences are capped in the same way; without the limit, 1080p30 would be sent at
    // 5'000'000.
    QTest::newRow("stored 1080p30 on an engine that sends 720p30")
        << 30 << 1080 << true << 1280 << 15 << 2'500'000 << std::optional(media::ScreenShareLimits { 720, 30 }) << 30;
}

void TestVoiceMedia::screenShareOfASource()
{
    QFETCH(int, fps);
    QFETCH(int, resolution);
    QFETCH(bool, fromPreferences);
    QFETCH(std::optional<media::ScreenShareLimits>, limits);
    QFETCH(int, sentFps);
    FakeMediaHub hub;
    VoiceRig rig(hub);
    if (limits)
        rig.engine.setScreenShareLimits(*limits);
    rig.joinRoom(kLounge);
    providers::ScreenShareRequest request { QStringLiteral("screen:0"), fps, resolution };
    // The values go into the preferences and the request leaves both empty, so the expected
    // numbers can only come from what was stored.
    if (fromPreferences) {
        rig.preferences->setInt(QStringLiteral("quenli-screenshare-fps"), fps);
        rig.preferences->setInt(QStringLiteral("quenli-screenshare-resolution"), resolution);
        request = { QStringLiteral("screen:0"), std::nullopt, std::nullopt };
    }
    runTask(rig.service->toggleScreenShare(request));
    VoiceRig::settle();
    const QVariantMap capture = rig.engine.operations(QStringLiteral("engine.createScreenShareTrack")).first().args;
    QCOMPARE(capture.value(QStringLiteral("sourceId")).toString(), QStringLiteral("screen:0"));
    QTEST(capture.value(QStringLiteral("width")).toInt(), "width");
    QTEST(capture.value(QStringLiteral("fps")).toInt(), "captureFps");
    // The sent rate limits the capture as well as the encoder and may differ from the preset's fps
    // checked just above.
    QCOMPARE(capture.value(QStringLiteral("maxFrameRate")).toInt(), sentFps);
    // Sharing a chosen source carries no sound, unlike the default screen in the next test.
    QCOMPARE(capture.value(QStringLiteral("captureAudio")).toBool(), false);
    const QVariantMap publish = rig.engine.operations(QStringLiteral("local.publishVideoTrack")).first().args;
    QCOMPARE(publish.value(QStringLiteral("codec")).toString(), QStringLiteral("vp9"));
    QTEST(publish.value(QStringLiteral("maxBitrate")).toInt(), "maxBitrate");
    QCOMPARE(publish.value(QStringLiteral("maxFramerate")).toInt(), sentFps);
    QCOMPARE(publish.value(QStringLiteral("simulcast")).toBool(), true);
    QCOMPARE(publish.value(QStringLiteral("backupCodec")).toString(), QStringLiteral("vp8"));
    QCOMPARE(publish.value(QStringLiteral("degradationPreference")).toString(), QStringLiteral("maintain-resolution"));
    QVERIFY(rig.service->isScreenSharing());
    QCOMPARE(rig.events.last(), QStringLiteral("share:1"));
    QCOMPARE(rig.tracked.last().value(u"screen_sharing").toBool(), true);
}

// With no source given, the service leaves the capture to the local participant and never creates
// a track itself.
void TestVoiceMedia::screenShareWithoutSourceSharesTheDefaultScreenWithAudio()
{
    FakeMediaHub hub;
    VoiceRig rig(hub);
    rig.joinRoom(kLounge);
    runTask(rig.service->toggleScreenShare());
    // The second toggle must switch off along the same path, giving two recorded calls: enabled
    // true, then false.
    runTask(rig.service->toggleScreenShare());
    const auto shares = rig.engine.operations(QStringLiteral("local.setScreenShareEnabled"));
    QCOMPARE(shares.size(), 2);
    QCOMPARE(shares.at(0).args.value(QStringLiteral("enabled")).toBool(), true);
    QCOMPARE(shares.at(0).args.value(QStringLiteral("captureAudio")).toBool(), true);
    QCOMPARE(shares.at(1).args.value(QStringLiteral("enabled")).toBool(), false);
    QVERIFY(rig.engine.operations(QStringLiteral("engine.createScreenShareTrack")).isEmpty());
    QVERIFY(!rig.service->isScreenSharing());
}

void TestVoiceMedia::failedScreenShareIsLoggedAndOff()
{
    FakeMediaHub hub;
    VoiceRig rig(hub);
    rig.joinRoom(kLounge);
    rig.engine.fail(QStringLiteral("publishVideo"), QStringLiteral("encoder busy"));
    const qsizetype before = rig.events.size();
    // Has to be registered before the call that warns. It also fails the test if the warning never
    // comes, so the logging itself is checked.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QStringLiteral(R"(^\[VoiceService\] toggleScreenShare error: .*encoder busy)")));
    // Runs without throwing: the failure ends in the log and in the state, not at the caller.
    runTask(rig.service->toggleScreenShare({ QStringLiteral("window:7"), 30, 1080 }));
    VoiceRig::settle();
    // Only share:0 comes out. Unlike the camera, a share is not announced as on before publishing
    // has succeeded.
    QCOMPARE(rig.eventsSince(before), QStringList { QStringLiteral("share:0") });
    QVERIFY(!rig.service->isScreenSharing());
    QCOMPARE(rig.tracked.last().value(u"screen_sharing").toBool(), false);
}

// A volume is clamped to 0.0 to 2.0, stored under the user's key, emitted and set on the track.
void TestVoiceMedia::userVolumesClampStoreAndApply()
{
    TwoInARoom two;
    QVERIFY(two.ready);
    VoiceRig &ann = two.ann;
    // Holds the whole map from the latest signal, so a user missing from it has no volume of their
    // own.
    QHash<QString, double> emitted;
    QObject::connect(ann.service.get(), &providers::VoiceService::userVolumesChanged,
        [&](const QHash<QString, double> &volumes) { emitted = volumes; });
    // 3.5 is above the range, so 2.0 must appear in the signal, the preferences and the track
    // alike.
    ann.service->setUserVolume(QStringLiteral("u-bob"), 3.5);
    VoiceRig::settle();
    QCOMPARE(emitted.value(QStringLiteral("u-bob")), 2.0);
    QCOMPARE(ann.preferences->getDouble(QStringLiteral("quenli-user-vol-u-bob")), std::optional(2.0));
    const auto *bobSeen = ann.room()->remote(QStringLiteral("u-bob"));
    auto *track = qobject_cast<media::AudioTrack *>(bobSeen->audioPublications().first()->track());
    QCOMPARE(track->volume(), 2.0);

    // Set before Carol is in the room. -1 is clamped to 0.0 and has to be applied once her track
    // arrives.
    ann.service->setUserVolume(QStringLiteral("u-carol"), -1);
    VoiceRig carol(two.hub, QStringLiteral("u-carol"));
    carol.joinRoom(kLounge);
    QVERIFY(waitUntil([&] {
        const auto *seen = ann.room()->remote(QStringLiteral("u-carol"));
        return seen && !seen->audioPublications().isEmpty();
    }));
    auto *carolTrack = qobject_cast<media::AudioTrack *>(
        ann.room()->remote(QStringLiteral("u-carol"))->audioPublications().first()->track());
    QCOMPARE(carolTrack->volume(), 0.0);

    // 1.0 is the normal volume and is not worth an entry: the key disappears from the map and the
    // preferences, and the track is set back.
    ann.service->setUserVolume(QStringLiteral("u-bob"), 1.0);
    VoiceRig::settle();
    QVERIFY(!emitted.contains(QStringLiteral("u-bob")));
    QVERIFY(!ann.preferences->contains(QStringLiteral("quenli-user-vol-u-bob")));
    QCOMPARE(track->volume(), 1.0);
}

void TestVoiceMedia::storedVolumesLoadSkippingBadKeys()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    {
        core::Preferences stored(path);
        stored.setDouble(QStringLiteral("quenli-user-vol-u-bob"), 0.5);
        // A key that is only the prefix names no user and must be skipped; the text value stored
        // next is no number and is skipped too.
        stored.setDouble(QStringLiteral("quenli-user-vol-"), 1.5);
        stored.setString(QStringLiteral("quenli-user-vol-u-carol"), QStringLiteral("loud"));
    }
    FakeMediaHub hub;
    VoiceRig rig(hub);
    rig.preferences = std::make_unique<core::Preferences>(path);
    // A fresh service is built on the prepared preferences, and no room is joined: the stored
    // volumes must be there straight after construction.
    rig.service = std::make_unique<providers::VoiceService>(
        providers::VoiceService::Deps { rig.client, *rig.preferences, rig.engine, rig.sounds, rig.callKit, rig.zone,
            QUrl(QStringLiteral("wss://media.test")), VoiceRig::scaledTimings() });
    QCOMPARE(rig.service->userVolumes(), (QHash<QString, double> { { QStringLiteral("u-bob"), 0.5 } }));
}

void TestVoiceMedia::talkingFromTheSendingLevel_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<double>("level");
    QTest::addColumn<bool>("talking");

    QTest::newRow("stats above the threshold") << QStringLiteral("stats") << 0.02 << true;
    // The comparison is strict: exactly 0.01 does not count as talking.
    QTest::newRow("stats at the threshold") << QStringLiteral("stats") << 0.01 << false;
    QTest::newRow("stats of video only") << QStringLiteral("video") << 0.5 << false;
    // When the stats fail, the local audio level takes their place, with 0.02 and 0.005 on either
    // side of the same threshold.
    QTest::newRow("failed stats, loud microphone") << QStringLiteral("failure") << 0.02 << true;
    QTest::newRow("failed stats, quiet microphone") << QStringLiteral("failure") << 0.005 << false;
}

void TestVoiceMedia::talkingFromTheSendingLevel()
{
    QFETCH(QString, source);
    QFETCH(double, level);
    QFETCH(bool, talking);
    FakeMediaHub hub;
    VoiceRig rig(hub);
    const QString kind = source == u"video" ? QStringLiteral("video") : QStringLiteral("audio");
    // The first report is a lure: its level of 0.9 would make every row talk if outbound-rtp were
    // read instead of media-source.
    rig.engine.setStats(QList<media::StatsReport> {
        { QStringLiteral("outbound-rtp"), QStringLiteral("audio"), 0.9 },
        { QStringLiteral("media-source"), kind, level },
    });
    if (source == u"failure")
        rig.engine.fail(QStringLiteral("stats"));
    // Set in all rows. In the video row it is 0.5, so a silent result also shows that this level
    // is not used while stats are available.
    rig.engine.setLocalAudioLevel(level);
    rig.joinRoom(kLounge);
    // The first talking state is reached only when it is true; wait for a few polls either way.
    const bool reached = waitUntil(
        [&] {
            // value() returns false for an absent user as well, so contains() is needed to tell
            // "listed as silent" from "not listed".
            return rig.service->talking().value(rig.userId) == talking && rig.service->talking().contains(rig.userId);
        },
        talking ? 15000 : 200);
    // In the silent rows the wait must run out: a user who has not talked yet gets no entry.
    QCOMPARE(reached, talking);
    QCOMPARE(rig.service->talking().value(rig.userId), talking);

    // Muting ends talking at the next poll.
    if (talking) {
        // The level stays loud, so only the mute can end the talking.
        rig.service->toggleMute();
        QVERIFY(waitUntil([&] { return !rig.service->talking().value(rig.userId); }));
    }
}

void TestVoiceMedia::activeSpeakersEmitOnce()
{
    TwoInARoom two;
    QVERIFY(two.ready);
    VoiceRig &ann = two.ann;
    two.hub.setSpeaking({ QStringLiteral("u-bob") });
    // No settle before this check: the state changes at once and only the signal waits for the
    // event loop.
    QVERIFY(ann.service->talking().value(QStringLiteral("u-bob")));
    // Lets the event about Bob out before the log's length is taken.
    VoiceRig::settle();
    const qsizetype before = ann.events.size();
    two.hub.setSpeaking({ QStringLiteral("u-ann") });
    // Reporting the same speakers again must not lead to a second event.
    two.hub.setSpeaking({ QStringLiteral("u-ann") });
    VoiceRig::settle();
    QCOMPARE(ann.eventsSince(before).filter(QStringLiteral("talking:")).size(), 1);
    QVERIFY(!ann.service->talking().value(QStringLiteral("u-bob")));
    // The hub named Ann as speaking, yet she is not listed: the service does not take its own user
    // from the active speakers.
    QVERIFY(!ann.service->talking().value(QStringLiteral("u-ann")));

    // Who leaves is no longer listed.
    two.bob.leaveRoom();
    QVERIFY(waitUntil([&] { return !ann.service->talking().contains(QStringLiteral("u-bob")); }));
    QCOMPARE(ann.sounds.played.last(), QStringLiteral("leave"));
}

// A chosen device is always stored, but the room is told only while joined and only about a device
// the engine lists.
void TestVoiceMedia::devicesSwitchOnlyInARoom()
{
    FakeMediaHub hub;
    VoiceRig rig(hub);
    rig.engine.setDevices({
        { QStringLiteral("mic-1"), QStringLiteral("Headset"), media::MediaDevice::Kind::AudioInput },
        { QStringLiteral("out-1"), QStringLiteral("Speakers"), media::MediaDevice::Kind::AudioOutput },
        { QStringLiteral("cam-1"), QStringLiteral("Webcam"), media::MediaDevice::Kind::VideoInput },
    });
    // No room yet, so both choices end in the preferences and no room operation is recorded.
    runTask(rig.service->setOutputDevice(QStringLiteral("out-1")));
    runTask(rig.service->setInputDevice(QStringLiteral("mic-1")));
    QCOMPARE(
        rig.preferences->getString(QStringLiteral("quenli-speaker-device")), std::optional(QStringLiteral("out-1")));
    QCOMPARE(rig.preferences->getString(QStringLiteral("quenli-mic-device")), std::optional(QStringLiteral("mic-1")));
    QVERIFY(rig.engine.operations(QStringLiteral("room.setAudioOutputDevice")).isEmpty());
    QVERIFY(rig.engine.operations(QStringLiteral("room.setAudioInputDevice")).isEmpty());

    rig.joinRoom(kLounge);
    runTask(rig.service->setInputDevice(QStringLiteral("mic-1")));
    runTask(rig.service->setInputDevice(QStringLiteral("unknown")));
    runTask(rig.service->setCameraDevice(QStringLiteral("cam-1")));
    runTask(rig.service->setOutputDevice(QStringLiteral("out-1")));
    runTask(rig.service->setInputDevice(std::nullopt));
    // Of the three input calls only mic-1 reaches the room; "unknown" is not among the devices,
    // and std::nullopt just removes the stored choice.
    QCOMPARE(rig.engine.operations(QStringLiteral("room.setAudioInputDevice")).size(), 1);
    QCOMPARE(rig.engine.operations(QStringLiteral("room.setVideoInputDevice")).size(), 1);
    QCOMPARE(rig.engine.operations(QStringLiteral("room.setAudioOutputDevice")).size(), 1);
    QVERIFY(!rig.preferences->contains(QStringLiteral("quenli-mic-device")));

    // A failing switch reaches the caller for inputs only.
    rig.engine.fail(QStringLiteral("setAudioInputDevice"));
    rig.engine.fail(QStringLiteral("setAudioOutputDevice"));
    // The choice is stored even though the switch throws, as the last check of this test shows.
    QVERIFY_THROWS_EXCEPTION(std::exception, runTask(rig.service->setInputDevice(QStringLiteral("mic-1"))));
    // The output switch fails as well, but an exception from it would end the test here, so it has
    // to be swallowed.
    runTask(rig.service->setOutputDevice(QStringLiteral("out-1")));
    QCOMPARE(rig.preferences->getString(QStringLiteral("quenli-mic-device")), std::optional(QStringLiteral("mic-1")));
}

void TestVoiceMedia::publishGrantReadsTheToken_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<providers::PublishGrant>("grant");
    // An empty list also turns canPublish off, which sets "nothing" apart from a token that names
    // no sources at all.
    const auto sources = [](QStringList named) {
        return QJsonObject { { QStringLiteral("canPublish"), !named.isEmpty() },
            { QStringLiteral("canPublishSources"), QJsonArray::fromStringList(named) } };
    };
    QTest::newRow("no sources named: all")
        << mediaToken(QStringLiteral("u"), QStringLiteral("r")) << providers::PublishGrant { true, true, true };
    QTest::newRow("speak only") << mediaToken(
        QStringLiteral("u"), QStringLiteral("r"), {}, {}, sources({ QStringLiteral("microphone") }))
                                << providers::PublishGrant { true, false, false };
    QTest::newRow("camera and share") << mediaToken(QStringLiteral("u"), QStringLiteral("r"), {}, {},
        sources({ QStringLiteral("camera"), QStringLiteral("screen_share"), QStringLiteral("screen_share_audio") }))
                                      << providers::PublishGrant { false, true, true };
    QTest::newRow("nothing") << mediaToken(QStringLiteral("u"), QStringLiteral("r"), {}, {}, sources({}))
                             << providers::PublishGrant { false, false, false };
    QTest::newRow("unreadable: the server decides")
        << QStringLiteral("not.a-token") << providers::PublishGrant { true, true, true };
}

void TestVoiceMedia::publishGrantReadsTheToken()
{
    QFETCH(QString, token);
    QTEST(providers::publishGrantOf(token), "grant");
}

void TestVoiceMedia::nothingIsPublishedThatTheGrantRefuses()
{
    FakeMediaHub hub;
    VoiceRig rig(hub);
    const QJsonObject listenOnly { { QStringLiteral("canPublish"), false },
        { QStringLiteral("canPublishSources"), QJsonArray() } };
    // The token's grant has to be known by the time the join decides about the microphone.
    rig.joinRoom(kLounge, {}, listenOnly);
    QCOMPARE(rig.service->publishGrant(), (providers::PublishGrant { false, false, false }));
    // Joined muted, with no microphone published, and nothing to unmute.
    QVERIFY(rig.service->isMuted());
    QVERIFY(!rig.room()->localParticipant()->microphonePublication());
    rig.service->toggleMute();
    QVERIFY(rig.service->isMuted());
    runTask(rig.service->toggleCamera());
    runTask(rig.service->toggleScreenShare({ QStringLiteral("screen:0"), 30, 720 }));
    QVERIFY(!rig.service->isCameraOn());
    QVERIFY(!rig.service->isScreenSharing());
    // The grant is checked before anything is tried: the engine records no attempt, not even a
    // failed one.
    QVERIFY(rig.engine.operations(QStringLiteral("local.setCameraEnabled")).isEmpty());
    QVERIFY(rig.engine.operations(QStringLiteral("engine.createScreenShareTrack")).isEmpty());

    // The next room's grant is its own.
    rig.leaveRoom();
    // Leaving resets the grant to its default, so a refusal cannot carry over into the next room.
    QCOMPARE(rig.service->publishGrant(), providers::PublishGrant {});
    rig.joinRoom(kLounge);
    QVERIFY(!rig.service->isMuted());
    runTask(rig.service->toggleCamera());
    QVERIFY(rig.service->isCameraOn());
}
