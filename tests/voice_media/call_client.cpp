/*
 * Puts one account's voice providers on the GStreamer engine, with a generated tone as microphone
 * and a meter as speaker, so that a test can tell by frequency who is heard. The constructor sets
 * the preferences before any join, and the destructor leaves the call and waits for open requests
 * before the members go.
 */
#include "call_client.h"

#include "support/coro_test.h"

namespace quenli::testing {

namespace {

// The speaker callback holds the meter by reference, so the meter must outlive the engine. Both
// audio callbacks ignore the device asked for.
media::gst::GstEngineConfig engineConfig(ToneMeter &meter, double hz)
{
    media::gst::GstEngineConfig config;
    config.ice.localAddresses = { QStringLiteral("127.0.0.2") };
    config.microphone = [hz](const std::optional<QString> &) { return toneSource(hz); };
    config.speaker = [&meter](const std::optional<QString> &) { return meter.sink(); };
    config.devices = [] { return QList<media::MediaDevice> {}; };
    // A lost transport is given up sooner than a user's client would.
    config.transport.recover = std::chrono::milliseconds(8000);
    return config;
}

} // namespace

CallClient::CallClient(VoiceAccount &who, const QUrl &mediaUrl, double hz, const QString &pattern)
    : account(who)
    , zone([this](std::exception_ptr error) { errors.append(error); })
    , preferences(dir.filePath(QStringLiteral("preferences.json")))
    , engine(engineConfig(meter, hz))
    , auth(who.client, zone)
    , servers(who.client, zone, auth.currentUserProvider)
    , voice(who.client, zone, auth, servers,
          providers::VoiceProviders::Media { preferences, engine, sounds, callKit, mediaUrl })
{
    // The pattern becomes part of the device name: "red" is stored as "test:red".
    preferences.setString(QStringLiteral("quenli-camera-device"), QStringLiteral("test:") + pattern);
    // A steady tone is not noise.
    preferences.setBool(QStringLiteral("quenli-noise-suppress"), false);
    preferences.setBool(QStringLiteral("quenli-auto-gain"), false);
}

CallClient::~CallClient()
{
    if (service().channelId())
        runTask(service().leave());
    waitUntil([&] { return account.transport.inFlight() == 0; });
    waitUntilQuiet();
}

void CallClient::join(const QString &channelId)
{
    runTask(service().join(channelId, account.userId,
        QStringLiteral("avatars/") + account.username + QStringLiteral(".png"),
        account.username + QStringLiteral(" Shown")));
}

} // namespace quenli::testing
