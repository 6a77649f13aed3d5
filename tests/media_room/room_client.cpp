/*
 * Builds a media client whose microphone is a generated tone and whose speakers are meters, so a
 * test can tell who is heard by frequency. The constructor makes the engine and room and ties the
 * room's signals to `speakers` and `events` before join() connects, so early signals are recorded
 * too. The lookups ask the room each time and return null for what is not there.
 */
#include "room_client.h"

#include "support/coro_test.h"

namespace quenli::testing {

using namespace quenli::media;

namespace {

// Called while `client` is still being constructed. The callbacks keep a reference to it, so the
// client must stay at its address, and its meters must be declared before the engine.
gst::GstEngineConfig toneConfig(
    RoomClient &client, double hz, const QString &localAddress, const QList<QSslCertificate> &turnCertificates)
{
    gst::GstEngineConfig config;
    config.ice.localAddresses = { localAddress };
    config.turnCertificates = turnCertificates;
    config.microphone = [hz](const std::optional<QString> &deviceId) {
        const QString prefix = QStringLiteral("tone-");
        // "tone-550" gives 550 Hz; no id, or one without the prefix, gives the client's own tone.
        if (deviceId && deviceId->startsWith(prefix))
            return toneSource(deviceId->mid(prefix.size()).toDouble());
        return toneSource(hz);
    };
    config.speaker = [&client](const std::optional<QString> &deviceId) {
        const QString prefix = QStringLiteral("meter-");
        // "meter-1" plays into meters[1]. The array has two entries, so only 0 and 1 may follow
        // the prefix.
        if (deviceId && deviceId->startsWith(prefix))
            return client.meters[deviceId->mid(prefix.size()).toInt()].sink();
        return client.meter.sink();
    };
    config.devices = [] {
        return QList<MediaDevice> {
            { QStringLiteral("tone-550"), QStringLiteral("Tone 550"), MediaDevice::Kind::AudioInput },
            { QStringLiteral("meter-0"), QStringLiteral("Meter 0"), MediaDevice::Kind::AudioOutput },
            { QStringLiteral("meter-1"), QStringLiteral("Meter 1"), MediaDevice::Kind::AudioOutput },
        };
    };
    return config;
}

} // namespace

RoomOptions toneRoomOptions()
{
    RoomOptions options;
    options.audioCapture.noiseSuppression = false;
    options.audioCapture.autoGainControl = false;
    return options;
}

RoomClient::RoomClient(double hz, const QString &localAddress, const QList<QSslCertificate> &turnCertificates)
    : hz(hz)
    , engine(toneConfig(*this, hz, localAddress, turnCertificates))
    , room(engine.createRoom(toneRoomOptions()))
{
    QObject::connect(
        room.get(), &MediaRoom::activeSpeakersChanged, room.get(), [this](const QList<Participant *> &list) {
            speakers.clear();
            for (Participant *participant : list)
                speakers.append(participant->identity());
        });
    for (const auto &[signal, name] :
        { std::pair { &MediaRoom::reconnecting, "reconnecting" }, std::pair { &MediaRoom::reconnected, "reconnected" },
            std::pair { &MediaRoom::disconnected, "disconnected" } }) {
        // Copied into the lambda, which outlives this pass of the loop.
        const QString event = QString::fromLatin1(name);
        QObject::connect(room.get(), signal, room.get(), [this, event] { events.append(event); });
    }
}

RoomClient::~RoomClient()
{
    // Members are destroyed in reverse order, so `events` and `speakers` would go before the room.
    // Ending the room first keeps a signal from its teardown from writing to a list that is gone.
    room.reset();
}

QString RoomClient::join(const QUrl &url, const QString &token)
{
    ConnectOptions options;
    options.microphone = true;
    try {
        runTask(room->connect(url.toString(), token, options), 30000);
    } catch (const std::exception &error) {
        // Returned as text, so the caller can show it together with the double's log.
        return QString::fromUtf8(error.what());
    }
    return {};
}

RemoteParticipant *RoomClient::remote(const QString &identity) const
{
    for (RemoteParticipant *participant : room->remoteParticipants()) {
        if (participant->identity() == identity)
            return participant;
    }
    return nullptr;
}

RemoteTrackPublication *RoomClient::audioOf(const QString &identity) const
{
    RemoteParticipant *participant = remote(identity);
    // Null covers both a participant who is not in the room and one without audio, so tests can
    // poll this.
    if (!participant || participant->remoteAudioPublications().isEmpty())
        return nullptr;
    return participant->remoteAudioPublications().first();
}

LocalTrackPublication *RoomClient::microphone() const
{
    // There is no local participant after a disconnect, so this can be null.
    return room->localParticipant() ? room->localParticipant()->microphonePublication() : nullptr;
}

} // namespace quenli::testing
