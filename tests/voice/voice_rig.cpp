/*
 * Runs a real VoiceService on fake transport, media engine, sounds and call integration, and
 * records what it does. Signals become text lines in `events`, while the track and untrack hooks
 * append to their own lists, so a test can note the length, act, and compare what was added.
 * joinRoom scripts a token reply, runs the join and lets queued work finish before returning;
 * leaveRoom does the same for leaving. The service refers to the rig's other members throughout,
 * so it has to be destroyed before them.
 */
#include "voice_rig.h"

#include "support/coro_test.h"

#include <QCoreApplication>
#include <QJsonDocument>

namespace quenli::testing {

namespace {
QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

QString stateName(providers::VoiceConnectionState state)
{
    switch (state) {
    case providers::VoiceConnectionState::Disconnected:
        return QStringLiteral("disconnected");
    case providers::VoiceConnectionState::Connecting:
        return QStringLiteral("connecting");
    case providers::VoiceConnectionState::Connected:
        return QStringLiteral("connected");
    case providers::VoiceConnectionState::Reconnecting:
        return QStringLiteral("reconnecting");
    }
    // Reached only by a value outside the enum; the recorded line is then a bare "state:".
    return {};
}
} // namespace

QString mediaToken(const QString &identity, const QString &room, const QString &name, const QString &metadata,
    const QJsonObject &grant)
{
    QJsonObject video = grant;
    // Inserted after the grant is copied, so `room` wins over a "room" entry in the grant.
    video.insert(QStringLiteral("room"), room);
    const QJsonObject claims { { QStringLiteral("sub"), identity }, { QStringLiteral("name"), name },
        { QStringLiteral("metadata"), metadata }, { QStringLiteral("video"), video } };
    const auto part = [](const QByteArray &bytes) {
        return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    // Three base64url parts without padding, joined by dots as in a JWT, except that the last is
    // the plain word "unsigned": there is no signature to verify.
    return QString::fromLatin1(
        part(R"({"alg":"none"})") + '.' + part(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + ".unsigned");
}

QByteArray tokenReply(const QString &identity, const QString &room, const QJsonObject &grant)
{
    return QJsonDocument(QJsonObject { { QStringLiteral("token"), mediaToken(identity, room, {}, {}, grant) } })
        .toJson(QJsonDocument::Compact);
}

// Short limits let time-out cases finish in milliseconds while keeping room between them: a ring
// lasts 60 ms, or twelve level polls of 5 ms. Timings not set here keep their defaults.
providers::VoiceTimings VoiceRig::scaledTimings()
{
    providers::VoiceTimings timings;
    timings.leavePause = std::chrono::milliseconds(30);
    timings.levelPoll = std::chrono::milliseconds(5);
    timings.disconnectLimit = std::chrono::milliseconds(60);
    timings.presenceRefresh = std::chrono::milliseconds(50);
    timings.ringTimeout = std::chrono::milliseconds(60);
    return timings;
}

// Members are initialised in the order the header declares them: `dir` before the preferences file
// in it, and `engine` before the factory that may wrap it. Without a factory `serviceEngine` stays
// null and the service gets the fake engine itself.
VoiceRig::VoiceRig(
    media::fake::FakeMediaHub &hub, QString id, providers::VoiceTimings timings, const Engine &serviceEngine_)
    : userId(std::move(id))
    , preferences(std::make_unique<core::Preferences>(dir.filePath(QStringLiteral("preferences.json"))))
    , client(supabase::ClientOptions { QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("anon") }, transport,
          secrets, clock)
    , engine(hub)
    , serviceEngine(serviceEngine_ ? serviceEngine_(engine) : nullptr)
    , zone([this](std::exception_ptr error) { errors.append(error); })
{
    service = std::make_unique<providers::VoiceService>(
        providers::VoiceService::Deps { client, *preferences, serviceEngine ? *serviceEngine : engine, sounds, callKit,
            zone, QUrl(QStringLiteral("wss://media.test")), timings });
    using providers::VoiceService;
    VoiceService *s = service.get();
    QObject::connect(s, &VoiceService::channelIdChanged, s, [this](const std::optional<QString> &id) {
        // A cleared channel is written as "channel:none", so leaving is visible in the list too.
        events.append(QStringLiteral("channel:") + id.value_or(QStringLiteral("none")));
    });
    QObject::connect(s, &VoiceService::connectedChanged, s,
        [this](bool on) { events.append(QStringLiteral("connected:") + flag(on)); });
    QObject::connect(
        s, &VoiceService::muteChanged, s, [this](bool on) { events.append(QStringLiteral("mute:") + flag(on)); });
    QObject::connect(
        s, &VoiceService::deafenChanged, s, [this](bool on) { events.append(QStringLiteral("deafen:") + flag(on)); });
    QObject::connect(
        s, &VoiceService::cameraChanged, s, [this](bool on) { events.append(QStringLiteral("camera:") + flag(on)); });
    QObject::connect(s, &VoiceService::screenShareChanged, s,
        [this](bool on) { events.append(QStringLiteral("share:") + flag(on)); });
    QObject::connect(s, &VoiceService::connectionStateChanged, s,
        [this](providers::VoiceConnectionState state) { events.append(QStringLiteral("state:") + stateName(state)); });
    QObject::connect(s, &VoiceService::talkingChanged, s, [this](const QHash<QString, bool> &talking) {
        // Records the size of the map, not who is in it or whether they talk: two entries give
        // "talking:2".
        events.append(QStringLiteral("talking:") + QString::number(talking.size()));
    });
    QObject::connect(s, &VoiceService::micDenied, s, [this] { ++micDenied; });
    // The hooks finish without suspending, so a payload is in the list by the time the call to the
    // hook returns.
    service->setTrackHook([this](QString, QJsonObject payload) -> QCoro::Task<> {
        tracked.append(payload);
        co_return;
    });
    service->setUntrackHook([this](QString channelId) -> QCoro::Task<> {
        untracked.append(channelId);
        co_return;
    });
}

VoiceRig::~VoiceRig()
{
    // `events`, `tracked` and `untracked` are declared after `service` and would be destroyed
    // before it, while its signals and hooks still append to them. Resetting it here, then
    // settling, lets leftover work end while every member exists.
    service.reset();
    settle();
}

void VoiceRig::joinRoom(const QString &room, providers::VoiceJoinOptions options, const QJsonObject &grant)
{
    // The reply has to be in place before the join starts, because the join asks for its token
    // over this transport.
    transport.on("POST", QStringLiteral("functions/v1/livekit-token"), 200, tokenReply(userId, room, grant));
    runTask(service->join(room, userId, QStringLiteral("avatars/me.png"), QStringLiteral("Ann"), std::move(options)));
    settle();
}

void VoiceRig::leaveRoom()
{
    runTask(service->leave());
    settle();
}

void VoiceRig::settle()
{
    // Queued signals and the hub's updates arrive within a few turns.
    waitUntilQuiet();
}

} // namespace quenli::testing
