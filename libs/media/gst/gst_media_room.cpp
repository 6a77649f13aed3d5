/*
 * Runs one room session over a signalling client and up to two peer connections: a subscriber made
 * at the join, which receives, and a publisher made when something is first sent. Signalling
 * events update the participants, feed offers and candidates to the connections and wake the
 * coroutines waiting for a join or a published track. Streams and participant news may come in
 * either order, so streams are parked until their publication is known. Every end of the session
 * goes through teardown, and coroutines check after a wait that the room still exists before they
 * touch it.
 */
#include "media/gst/gst_media_room.h"

#include "core/errors.h"
#include "core/logging.h"
#include "core/worker.h"
#include "media/gst/elements.h"
#include "media/gst/unsupported_options.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace quenli::media::gst {

namespace {

using namespace std::chrono_literals;

/// How long an answer from the server may take before a negotiation fails.
constexpr auto kAnswerTimeout = 15s;

// The JSON form in which candidates travel both ways; onTrickle reads the same keys.
QString candidateInit(const QString &candidate, const QString &mid, int mlineIndex)
{
    const QJsonObject init { { QStringLiteral("candidate"), candidate }, { QStringLiteral("sdpMid"), mid },
        { QStringLiteral("sdpMLineIndex"), mlineIndex } };
    return QString::fromUtf8(QJsonDocument(init).toJson(QJsonDocument::Compact));
}

/// "<participant sid>|<track sid>" as the server names its streams.
std::pair<QString, QString> streamIds(const QString &streamId, const QString &trackId)
{
    // "PA_1|TR_2" gives "PA_1" and "TR_2". Without a bar the whole stream id is the participant's,
    // and the track id comes from the second argument.
    const qsizetype bar = streamId.indexOf(u'|');
    if (bar < 0)
        return { streamId, trackId };
    return { streamId.left(bar), streamId.mid(bar + 1) };
}

bool carriesVideo(GstPad *pad)
{
    // Caps are set on the pad only once they are negotiated; before that the query tells what it
    // can carry.
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure *structure = caps && !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
    const gchar *media = structure ? gst_structure_get_string(structure, "media") : nullptr;
    // Compared before the unref below, because the string belongs to the caps.
    const bool video = media && g_str_equal(media, "video");
    if (caps)
        gst_caps_unref(caps);
    return video;
}

} // namespace

// The watch is given functions rather than pointers: the connections do not exist yet, and
// teardown resets them, so it has to look up the current ones each time.
GstMediaRoom::GstMediaRoom(const GstEngineConfig &config, RoomOptions options)
    : m_config(config)
    , m_options(std::move(options))
    , m_watch({ [this] { return m_publisher.get(); }, [this] { return m_subscriber.get(); },
                  [this] { return expectsMedia(); }, m_inbound },
          config.transport, this)
{
    ensureGstInitialised();
    QObject::connect(&m_watch, &TransportWatch::lost, this, [this](const QString &reason) {
        qCWarning(core::lcMedia).noquote() << "the media transport is lost:" << reason;
        updateReconnecting();
    });
    QObject::connect(&m_watch, &TransportWatch::restored, this, [this] {
        qCInfo(core::lcMedia) << "the media transport is back";
        updateReconnecting();
    });
    QObject::connect(&m_watch, &TransportWatch::givenUp, this, &GstMediaRoom::onTransportGivenUp);
    for (const QString &left : unsupportedRoomOptions(m_options))
        qCInfo(core::lcMedia).noquote() << "not done by this engine:" << left;
}

GstMediaRoom::~GstMediaRoom()
{
    teardown();
}

QList<RemoteParticipant *> GstMediaRoom::remoteParticipants() const
{
    QList<RemoteParticipant *> all;
    for (const auto &remote : m_remotes)
        all.append(remote.get());
    return all;
}

// Joins in stages: signalling, then the microphone if asked for, then the media transport. A
// failed join or transport tears the room down and throws, while a failed microphone is only
// logged.
QCoro::Task<> GstMediaRoom::connect(QString url, QString token, ConnectOptions options)
{
    m_url = url;
    m_token = token;
    m_joinError.clear();
    m_signal = std::make_unique<SignalClient>();
    SignalClient *signal = m_signal.get();
    QObject::connect(signal, &SignalClient::joined, this, &GstMediaRoom::onJoined);
    QObject::connect(signal, &SignalClient::reconnected, this, [this](const livekit::ReconnectResponse &resumed) {
        // For connections made from now on; the running ones keep theirs.
        if (resumed.ice_servers_size() > 0)
            m_iceServers = iceServersOf(resumed.ice_servers());
        // Only the signalling half is settled here; updateReconnecting still holds back the signal
        // while the transport is lost.
        m_resuming = false;
        updateReconnecting();
    });
    // Offers are queued because answering one takes several waits. One that arrives meanwhile is
    // picked up by the loop already running in answerOffers.
    QObject::connect(signal, &SignalClient::offerReceived, this, [this](const QString &sdp) {
        m_offers.append(sdp);
        if (!m_answering)
            answerOffers();
    });
    QObject::connect(signal, &SignalClient::trickleReceived, this, &GstMediaRoom::onTrickle);
    QObject::connect(signal, &SignalClient::participantsUpdated, this, &GstMediaRoom::onParticipants);
    QObject::connect(signal, &SignalClient::trackPublished, this, &GstMediaRoom::onTrackPublished);
    QObject::connect(signal, &SignalClient::speakersChanged, this, &GstMediaRoom::onSpeakers);
    // Only a request to mute is followed; a request to unmute changes nothing here.
    QObject::connect(signal, &SignalClient::muteChanged, this, [this](const livekit::MuteTrackRequest &mute) {
        GstLocalPublication *microphone = m_local ? m_local->microphone() : nullptr;
        if (microphone && microphone->sid() == QString::fromStdString(mute.sid()) && mute.muted())
            microphone->mute();
    });
    QObject::connect(signal, &SignalClient::tokenRefreshed, this, [this](const QString &fresh) { m_token = fresh; });
    QObject::connect(signal, &SignalClient::leaveReceived, this, &GstMediaRoom::onServerLeave);
    QObject::connect(signal, &SignalClient::connectionLost, this, &GstMediaRoom::onConnectionLost);
    QObject::connect(signal, &SignalClient::failed, this, &GstMediaRoom::onSignalFailed);

    // Each co_await lets other code run, which may delete the room. This pointer lives in the
    // coroutine's frame and can still be tested then, unlike the members.
    const QPointer<GstMediaRoom> self(this);
    signal->connectTo(QUrl(url), token, {});
    // If connectTo has settled the join already, joinSettled was emitted before anyone listened,
    // and waiting for it now would never end.
    if (!m_joined && m_joinError.isEmpty())
        co_await qCoro(this, &GstMediaRoom::joinSettled);
    if (!self)
        co_return;
    if (!m_joined) {
        const QString error = m_joinError;
        teardown();
        throw core::PlainError(error);
    }
    // From here on a lost signalling connection is resumed and a disconnect sends a leave;
    // onConnectionLost and disconnect both test this flag.
    m_connected = true;
    if (options.microphone) {
        // A microphone that cannot be published leaves the room connected;
        // the caller sees it as not enabled.
        try {
            co_await publishMicrophone();
        } catch (const std::exception &error) {
            qCWarning(core::lcMedia) << "microphone not published:" << error.what();
        }
        if (!self)
            co_return;
    }
    // Connected means media can flow: the signalling alone carries none.
    try {
        co_await awaitTransport();
    } catch (...) {
        if (self)
            teardown();
        throw;
    }
    // Started last, so the time spent making the connection is not watched as a loss.
    if (self)
        m_watch.start();
}

QCoro::Task<> GstMediaRoom::awaitTransport()
{
    const QPointer<GstMediaRoom> self(this);
    const auto deadline = std::chrono::steady_clock::now() + m_config.transport.connect;
    // A missing connection counts as up: a room joined without a microphone has no publisher, and
    // waiting for one would run into the deadline.
    const auto up = [](PeerConnection *connection) {
        return !connection || connection->state() == PeerConnection::State::Connected;
    };
    // Every round reads the members afresh, because the sleep below lets teardown or the
    // destructor run in between.
    while (true) {
        if (!self)
            co_return;
        if (!m_joined)
            throw core::PlainError(QStringLiteral("The room ended while its media connection was being made."));
        // The receiving connection matters once the server has offered it something.
        PeerConnection *subscriber = m_subscriberAnswered ? m_subscriber.get() : nullptr;
        for (PeerConnection *connection : { m_publisher.get(), subscriber }) {
            if (connection && connection->state() == PeerConnection::State::Failed)
                throw core::PlainError(QStringLiteral("The media connection failed (ICE or DTLS)."));
        }
        if (up(m_publisher.get()) && up(subscriber))
            co_return;
        // Tested after the states, so a connection that comes up in the last interval still
        // succeeds. A count of 15000 is reported as 15 s.
        if (std::chrono::steady_clock::now() >= deadline)
            throw core::PlainError(QStringLiteral("The media connection was not made within %1 s (ICE or DTLS).")
                                       .arg(m_config.transport.connect.count() / 1000.0));
        co_await QCoro::sleepFor(20ms);
    }
}

// Tells the watch whether silence on the path means anything. One audio track that is attached,
// enabled and unmuted is enough; video does not count, since this looks at audio only.
bool GstMediaRoom::expectsMedia() const
{
    if (!m_subscriber || m_subscriber->state() != PeerConnection::State::Connected)
        return false;
    for (const auto &remote : m_remotes) {
        for (RemoteTrackPublication *publication : remote->remotePublications()) {
            if (publication->kind() == TrackKind::Audio && publication->track() && publication->isEnabled()
                && !publication->isMuted())
                return true;
        }
    }
    return false;
}

// Merges two causes, signalling being resumed and transport being lost, into one pair of signals.
// If both fail and only the signalling returns, the state stays as it is, and reconnected follows
// when the transport is back too.
void GstMediaRoom::updateReconnecting()
{
    const bool reconnecting = m_resuming || m_watch.isLost();
    if (reconnecting == m_reconnecting)
        return;
    m_reconnecting = reconnecting;
    // The local variable hides the signal of the same name, hence the explicit this below.
    if (reconnecting)
        emit this->reconnecting();
    else
        emit reconnected();
}

void GstMediaRoom::onTransportGivenUp(const QString &reason)
{
    qCWarning(core::lcMedia).noquote() << "the media transport did not come back, leaving the room:" << reason;
    teardown();
    emit disconnected();
}

QCoro::Task<> GstMediaRoom::disconnect()
{
    // The leave is written out at once; the teardown may close the socket right after.
    if (m_signal && m_connected)
        m_signal->sendLeave();
    teardown();
    emit disconnected();
    co_return;
}

// Returns the room to its unjoined state and may run at any stage, even twice, since each step
// accepts what is already gone. It emits none of the room's signals itself: callers announce the
// end where one is due.
void GstMediaRoom::teardown()
{
    m_watch.stop();
    m_reconnecting = false;
    m_subscriberAnswered = false;
    m_connected = false;
    m_joined = false;
    if (m_signal) {
        // Cut off before closing, so that nothing close emits can come back into this room's
        // handlers.
        m_signal->disconnect(this);
        m_signal->close();
        // Possibly inside one of its own signals.
        m_signal.release()->deleteLater();
    }
    // The connections go before the speaker and the video receiver, because the subscriber's
    // stream callback holds plain pointers to both and must not run once they are gone.
    m_publisher.reset();
    m_subscriber.reset();
    m_microphone.reset();
    m_speaker.reset();
    m_video.reset();
    m_remotes.clear();
    m_local.reset();
    m_pendingTracks.clear();
    m_activeSpeakers.clear();
    m_offers.clear();
    m_negotiating = false;
    m_negotiateAgain = false;
}

// The ICE servers are stored before createSubscriber, which reads them through iceConfig. A
// failure there becomes the join error, and joinSettled is emitted either way, since connect waits
// for it and then tells success from failure by m_joined.
void GstMediaRoom::onJoined(const livekit::JoinResponse &join)
{
    m_local = std::make_unique<GstLocalParticipant>(*this, ParticipantIds::from(join.participant()));
    m_iceServers = iceServersOf(join.ice_servers());
    for (const livekit::ParticipantInfo &info : join.other_participants()) {
        auto remote = std::make_unique<GstRemoteParticipant>(
            ParticipantIds::from(info), [this](QString sid, bool enabled) { setRemoteEnabled(sid, enabled); });
        remote->update(info);
        m_remotes.push_back(std::move(remote));
    }
    try {
        createSubscriber();
        m_joined = true;
    } catch (const std::exception &error) {
        m_joinError = QString::fromUtf8(error.what());
    }
    emit joinSettled();
}

// Puts the configured servers first and those the media server named after them. The tunnels are
// made on first use and shared by both connections.
IceConfig GstMediaRoom::iceConfig()
{
    IceConfig ice = m_config.ice;
    ice.servers += m_iceServers;
    ice.tlsTunnel = [this](const QString &host, quint16 port) {
        if (!m_tunnels)
            m_tunnels = std::make_unique<TlsTunnels>(m_config.turnCertificates);
        return m_tunnels->open(host, port);
    };
    return ice;
}

// Builds the receiving side completely before starting it, so no stream or candidate can appear
// while its handler is missing.
void GstMediaRoom::createSubscriber()
{
    // Chosen here because the speaker and, later, the microphone must be given the same probe name
    // for echo cancellation.
    if (m_options.audioCapture.echoCancellation)
        m_echoProbe = uniqueName("echo-probe");
    m_subscriber = std::make_unique<PeerConnection>(QStringLiteral("subscriber"), iceConfig());
    m_speaker = std::make_unique<Speaker>(
        m_subscriber->pipeline(), m_config.speaker(m_options.audioOutputDeviceId), m_echoProbe);
    m_video = std::make_unique<VideoReceiver>(m_subscriber->pipeline());
    Speaker *speaker = m_speaker.get();
    VideoReceiver *video = m_video.get();
    m_subscriber->setIncomingStream([this, speaker, video](
                                        GstPad *pad, const QString &streamId, const QString &trackId) {
        const std::pair<QString, QString> ids = streamIds(streamId, trackId);
        const QString participantSid = ids.first;
        const QString trackSid = ids.second;
        // Every packet that arrives tells the watch the path carries media.
        gst_pad_add_probe(
            pad, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad *, GstPadProbeInfo *, gpointer clock) {
                (*static_cast<std::shared_ptr<InboundClock> *>(clock))->stamp();
                // This lets the buffer through and keeps the probe in place. The probe owns its
                // own shared_ptr to the clock, freed by the function below when the probe goes, so
                // stamping does not depend on the room being alive.
                return GST_PAD_PROBE_OK;
            },
            new std::shared_ptr<InboundClock>(m_inbound),
            [](gpointer clock) { delete static_cast<std::shared_ptr<InboundClock> *>(clock); });
        // Whatever is not marked as video, including a pad without usable caps, goes to the
        // speaker.
        if (carriesVideo(pad))
            video->addStream(pad, trackSid);
        else
            speaker->addStream(pad, trackSid);
        // Queued, so that participants and publications are changed on the room's thread and not
        // on the one that delivers the pad.
        QMetaObject::invokeMethod(
            this, [this, participantSid, trackSid] { onSubscribed(participantSid, trackSid); }, Qt::QueuedConnection);
    });
    trickleFrom(*m_subscriber, livekit::SUBSCRIBER);
    m_subscriber->start();
}

// Makes the sending connection once, without starting it: the caller starts it after adding its
// transceiver.
void GstMediaRoom::ensurePublisher()
{
    if (m_publisher)
        return;
    m_publisher = std::make_unique<PeerConnection>(QStringLiteral("publisher"), iceConfig());
    QObject::connect(
        m_publisher.get(), &PeerConnection::levelMeasured, this, [this](const QString &element, double rms) {
            // The connection reports levels by element name; only those of the current
            // microphone's meter count as the local participant's level.
            if (m_local && m_microphone && element == m_microphone->levelElement())
                m_local->setAudioLevel(rms);
        });
    QObject::connect(m_publisher.get(), &PeerConnection::failed, this,
        [](const QString &reason) { qCWarning(core::lcMedia) << "publisher:" << reason; });
    trickleFrom(*m_publisher, livekit::PUBLISHER);
}

void GstMediaRoom::trickleFrom(PeerConnection &connection, livekit::SignalTarget target)
{
    // The reference to the connection is good for as long as this handler can run, because the
    // connection is the sender and its destruction ends the link.
    QObject::connect(&connection, &PeerConnection::localCandidate, this,
        [this, &connection, target](int mline, const QString &candidate) {
            if (m_signal)
                m_signal->sendTrickle(candidateInit(candidate, connection.localMid(mline), mline), target);
        });
}

// Publishes in a fixed order: build the capture chain, announce the track, wait until the server
// has given it a sid, then offer. A second call returns at once while a microphone publication
// exists.
QCoro::Task<> GstMediaRoom::publishMicrophone()
{
    if (!m_signal || !m_local)
        throw core::PlainError(QStringLiteral("Not connected to the room."));
    if (m_local->microphone())
        co_return;
    // Opened first: a microphone that cannot be opened leaves no sending
    // connection behind that the join would wait for in vain.
    GstElement *source = m_config.microphone(m_options.audioCapture.deviceId);
    ensurePublisher();
    MicrophoneSettings settings;
    const AudioCaptureOptions &capture = m_options.audioCapture;
    settings.echoCancellation = capture.echoCancellation;
    settings.noiseSuppression = capture.noiseSuppression;
    settings.autoGainControl = capture.autoGainControl;
    settings.highPassFilter = capture.highPassFilter;
    settings.echoProbe = m_echoProbe;
    settings.bitrate = m_options.audioPublish.bitrate;
    settings.dtx = m_options.audioPublish.dtx;
    // The upper bound is exclusive, so the value lies between 1 and 0xfffffffe and is never zero.
    settings.ssrc = QRandomGenerator::global()->bounded(1U, 0xffffffffU);
    m_microphone = std::make_unique<Microphone>(m_publisher->pipeline(), source, settings);
    // This id ties the steps together: it goes out as the request's cid, and onTrackPublished
    // finds the publication by it when the answer arrives.
    const QString clientId = m_publisher->addSendTransceiver(m_microphone->rtpPad(), m_microphone->rtpCaps());
    // Again when already playing: the new elements follow the pipeline's state.
    m_publisher->start();
    // Muting takes effect locally in any case, but the server is told only once the track has a
    // sid, as the message needs one to name it.
    m_local->setMicrophone(std::make_unique<GstLocalPublication>(clientId, [this](bool muted) {
        if (m_microphone)
            m_microphone->setMuted(muted);
        GstLocalPublication *publication = m_local ? m_local->microphone() : nullptr;
        if (m_signal && publication && !publication->sid().isEmpty())
            m_signal->sendMuteTrack(publication->sid(), muted);
    }));
    livekit::AddTrackRequest request;
    request.set_cid(clientId.toStdString());
    request.set_name("microphone");
    request.set_type(livekit::AUDIO);
    request.set_source(livekit::MICROPHONE);
    request.set_disable_dtx(!m_options.audioPublish.dtx);
    // Plain Opus (see unsupportedRoomOptions).
    request.set_disable_red(true);
    const QPointer<GstMediaRoom> self(this);
    m_signal->sendAddTrack(request);
    // Uses m_local without testing it; awaitPublished does that before each call.
    const std::function<bool()> published
        = [this] { return m_local->microphone() && !m_local->microphone()->sid().isEmpty(); };
    try {
        co_await awaitPublished(published);
    } catch (...) {
        // Without this the early return at the top would take the unacknowledged publication for a
        // finished one on the next call.
        if (self && m_local)
            m_local->setMicrophone(nullptr);
        throw;
    }
    if (!self)
        co_return;
    // Only now does the server know which track the media section in the offer belongs to.
    co_await negotiatePublisher();
}

// Waits until the given test holds, an error is reported or the room is left. The function is
// taken by value so that it stays in the coroutine's frame across the waits.
QCoro::Task<> GstMediaRoom::awaitPublished(std::function<bool()> published)
{
    m_publishError.clear();
    const QPointer<GstMediaRoom> self(this);
    // Every answer wakes every waiter; each looks for its own track.
    while (m_publishError.isEmpty() && m_local && !published()) {
        co_await qCoro(this, &GstMediaRoom::publishSettled);
        if (!self)
            co_return;
    }
    // No error text but no local participant either means that teardown ran during the wait.
    if (!m_publishError.isEmpty() || !m_local)
        throw core::PlainError(m_publishError.isEmpty() ? QStringLiteral("Left the room.") : m_publishError);
}

// Matches the answer to a local publication by client id and ignores an unknown one. The sid is
// set before publishSettled is emitted, because the waiters test it on waking.
void GstMediaRoom::onTrackPublished(const livekit::TrackPublishedResponse &published)
{
    if (!m_local)
        return;
    const QString clientId = QString::fromStdString(published.cid());
    const QString sid = QString::fromStdString(published.track().sid());
    GstLocalPublication *microphone = m_local->microphone();
    if (microphone && microphone->clientId() == clientId)
        microphone->setSid(sid);
    else if (GstLocalVideoPublication *video = m_local->videoWithClientId(clientId))
        video->setSid(sid);
    else
        return;
    emit publishSettled();
}

// Runs one offer and answer exchange at a time. A call during a running exchange only asks for
// another round and returns without waiting for it, so three such calls together cost one extra
// round.
QCoro::Task<> GstMediaRoom::negotiatePublisher()
{
    // webrtcbin's own negotiation-needed fires before there is anything to
    // offer, so the room offers after each change itself.
    if (m_negotiating) {
        m_negotiateAgain = true;
        co_return;
    }
    m_negotiating = true;
    const QPointer<GstMediaRoom> self(this);
    try {
        do {
            // Cleared before the offer is made, not after: a change that comes in during this
            // round may be missing from the offer and must bring another.
            m_negotiateAgain = false;
            PeerConnection *publisher = m_publisher.get();
            if (!publisher)
                co_return;
            const QString offer = co_await publisher->createOffer();
            if (!self || !m_signal)
                co_return;
            m_signal->sendOffer(offer);
            // The result is empty when the time runs out, which is reported as an error below.
            const std::optional<QString> answer
                = co_await qCoro(m_signal.get(), &SignalClient::answerReceived, kAnswerTimeout);
            if (!self)
                co_return;
            if (!answer)
                throw core::PlainError(QStringLiteral("The media server did not answer."));
            // The connection is gone only if teardown ran during the wait, and that has already
            // reset m_negotiating.
            if (!m_publisher)
                co_return;
            co_await m_publisher->setRemoteAnswer(*answer);
            if (!self)
                co_return;
        } while (m_negotiateAgain);
    } catch (...) {
        // Left set, it would turn every later negotiation into a mere request for another round.
        if (self)
            m_negotiating = false;
        throw;
    }
    m_negotiating = false;
}

QCoro::Task<> GstMediaRoom::answerOffers()
{
    m_answering = true;
    const QPointer<GstMediaRoom> self(this);
    while (self && !m_offers.isEmpty() && m_subscriber) {
        // Oldest first, since each offer builds on the session the previous one left. One that
        // fails is logged and the loop goes on with the next.
        const QString offer = m_offers.takeFirst();
        PeerConnection *subscriber = m_subscriber.get();
        try {
            co_await subscriber->setRemoteOffer(offer);
            if (!self || m_subscriber.get() != subscriber)
                co_return;
            const QString answer = co_await subscriber->createAnswer();
            if (!self || !m_signal)
                co_return;
            m_signal->sendAnswer(answer);
            // From now on awaitTransport waits for the receiving connection as well.
            m_subscriberAnswered = true;
        } catch (const std::exception &error) {
            qCWarning(core::lcMedia) << "offer not answered:" << error.what();
        }
    }
    if (self)
        m_answering = false;
}

// The target tells which connection the candidate is for; without that connection it is dropped.
void GstMediaRoom::onTrickle(const QString &init, livekit::SignalTarget target)
{
    PeerConnection *connection = target == livekit::PUBLISHER ? m_publisher.get() : m_subscriber.get();
    if (!connection)
        return;
    const QJsonObject candidate = QJsonDocument::fromJson(init.toUtf8()).object();
    // Malformed JSON and a candidate without text both end as an empty string here and are
    // ignored. A missing line index reads as 0.
    const QString text = candidate.value(u"candidate").toString();
    if (!text.isEmpty())
        connection->addRemoteCandidate(candidate.value(u"sdpMLineIndex").toInt(), text);
}

GstRemoteParticipant *GstMediaRoom::remoteBySid(const QString &sid) const
{
    for (const auto &remote : m_remotes) {
        if (remote->sid() == sid)
            return remote.get();
    }
    return nullptr;
}

// Sorts each entry into one of four cases: the local participant, one that has left, one already
// known and a newcomer. Participants not in the list are left as they are.
void GstMediaRoom::onParticipants(const QList<livekit::ParticipantInfo> &participants)
{
    for (const livekit::ParticipantInfo &info : participants) {
        const QString sid = QString::fromStdString(info.sid());
        if (m_local && sid == m_local->sid()) {
            m_local->setIds(ParticipantIds::from(info));
            continue;
        }
        GstRemoteParticipant *known = remoteBySid(sid);
        if (info.state() == livekit::ParticipantInfo::DISCONNECTED) {
            if (!known)
                continue;
            m_activeSpeakers.remove(sid);
            m_pendingTracks.remove(sid);
            const auto found = std::find_if(
                m_remotes.begin(), m_remotes.end(), [&](const auto &remote) { return remote.get() == known; });
            // Taken out of the list before the signal, so handlers no longer find it in
            // remoteParticipants but can still use the pointer. Deletion waits for the event loop,
            // for code further up the stack that may still hold it.
            std::unique_ptr<GstRemoteParticipant> departed = std::move(*found);
            m_remotes.erase(found);
            emit participantDisconnected(departed.get());
            departed.release()->deleteLater();
            continue;
        }
        if (known) {
            known->update(info);
            attachPendingTracks(*known);
            continue;
        }
        auto remote = std::make_unique<GstRemoteParticipant>(ParticipantIds::from(info),
            [this](QString trackSid, bool enabled) { setRemoteEnabled(trackSid, enabled); });
        // Filled in before the announcement, so participantConnected already shows the
        // publications. Waiting tracks are attached after it, which keeps trackSubscribed from
        // coming before its participant.
        remote->update(info);
        GstRemoteParticipant *added = remote.get();
        m_remotes.push_back(std::move(remote));
        emit participantConnected(added);
        attachPendingTracks(*added);
    }
}

// The media may arrive before the signalling has named the participant. The track then waits under
// the participant's sid until onParticipants attaches it.
void GstMediaRoom::onSubscribed(const QString &participantSid, const QString &trackSid)
{
    m_pendingTracks[participantSid].append(trackSid);
    if (GstRemoteParticipant *participant = remoteBySid(participantSid))
        attachPendingTracks(*participant);
}

// Gives waiting streams to their publications and leaves the others waiting: with A and B pending
// and only A published so far, A is attached and B stays.
void GstMediaRoom::attachPendingTracks(GstRemoteParticipant &participant)
{
    QStringList &pending = m_pendingTracks[participant.sid()];
    // Collected first and announced after the loop, because a handler of trackSubscribed may call
    // back into the room while removeIf is still working on the list.
    QList<std::pair<GstRemotePublication *, Track *>> subscribed;
    pending.removeIf([&](const QString &trackSid) {
        GstRemotePublication *publication = participant.publication(trackSid);
        if (!publication)
            return false;
        // A stream that turns up again for a publication with a track leaves the list without a
        // second trackSubscribed.
        if (!publication->track()) {
            if (publication->kind() == TrackKind::Video) {
                publication->setTrack(std::make_unique<GstVideoTrack>(trackSid, m_video->slot(trackSid)));
                // The sender's last keyframe may be long gone.
                m_video->requestKeyFrame(trackSid);
            } else {
                Speaker *speaker = m_speaker.get();
                publication->setTrack(std::make_unique<GstAudioTrack>(trackSid, [speaker, trackSid](double volume) {
                    if (speaker)
                        speaker->setVolume(trackSid, volume);
                }));
            }
            subscribed.append({ publication, publication->track() });
        }
        return true;
    });
    for (const auto &[publication, track] : subscribed)
        emit trackSubscribed(track, publication, &participant);
}

GstRemotePublication *GstMediaRoom::publicationBySid(const QString &trackSid) const
{
    for (const auto &remote : m_remotes) {
        if (GstRemotePublication *publication = remote->publication(trackSid))
            return publication;
    }
    return nullptr;
}

// Applies the choice to the local playback first and then tells the server, whose flag has the
// opposite sense. A sid without a publication is treated as audio.
void GstMediaRoom::setRemoteEnabled(const QString &trackSid, bool enabled)
{
    const GstRemotePublication *publication = publicationBySid(trackSid);
    const bool video = publication && publication->kind() == TrackKind::Video;
    if (video && m_video)
        m_video->slot(trackSid)->setEnabled(enabled);
    else if (!video && m_speaker)
        m_speaker->setMuted(trackSid, !enabled);
    if (m_signal)
        m_signal->sendTrackSetting({ trackSid }, !enabled);
    // Resumed mid-stream, the decoder would wait for the sender's next keyframe.
    if (video && enabled && m_video)
        m_video->requestKeyFrame(trackSid);
}

void GstMediaRoom::onSpeakers(const QList<livekit::SpeakerInfo> &speakers)
{
    // The server sends the speakers whose state changed.
    for (const livekit::SpeakerInfo &speaker : speakers) {
        // The set carries the state between messages: if A was active and a message names only B
        // as active, both are in the list emitted below.
        const QString sid = QString::fromStdString(speaker.sid());
        if (speaker.active())
            m_activeSpeakers.insert(sid);
        else
            m_activeSpeakers.remove(sid);
    }
    // Built from the participants present, local one first, so a sid with no matching participant
    // stays in the set but is not reported.
    QList<Participant *> active;
    if (m_local && m_activeSpeakers.contains(m_local->sid()))
        active.append(m_local.get());
    for (const auto &remote : m_remotes) {
        if (m_activeSpeakers.contains(remote->sid()))
            active.append(remote.get());
    }
    emit activeSpeakersChanged(active);
}

// Resumes a session only after connect has got past the join; before that there is none to resume.
void GstMediaRoom::onConnectionLost()
{
    if (!m_connected || !m_signal || !m_local)
        return;
    // Set and announced before the new attempt, so that reconnecting comes ahead of the
    // reconnected that ends it.
    m_resuming = true;
    updateReconnecting();
    // The peer connections keep their transport: only the signalling
    // session is resumed.
    SignalClient::ConnectOptions resume;
    resume.reconnect = true;
    resume.participantSid = m_local->sid();
    // The token is the last one the server refreshed, which may differ from the one connect was
    // given.
    m_signal->connectTo(QUrl(m_url), m_token, resume);
}

void GstMediaRoom::onSignalFailed(const QString &text)
{
    // Before the join only connect is waiting, and it does the teardown and throws the text
    // itself, so no disconnected is emitted here.
    if (!m_joined) {
        m_joinError = text;
        emit joinSettled();
        return;
    }
    // Stored before the signal, because awaitPublished reads it as soon as it wakes.
    m_publishError = text;
    emit publishSettled();
    qCWarning(core::lcMedia) << "signalling failed:" << text;
    teardown();
    emit disconnected();
}

void GstMediaRoom::onServerLeave()
{
    m_publishError = QStringLiteral("The media server ended the session.");
    // Wakes the publishing coroutines with the reason; teardown alone would not emit this signal.
    emit publishSettled();
    teardown();
    emit disconnected();
}

// Returns a single report with the last level that ensurePublisher's handler stored, or nothing
// while there is no sending connection.
QCoro::Task<std::optional<QList<StatsReport>>> GstMediaRoom::publisherStats()
{
    // webrtcbin reports no media source: its level comes from the
    // microphone's meter.
    if (!m_publisher || !m_local)
        co_return std::nullopt;
    co_return QList<StatsReport> { { QStringLiteral("media-source"), QStringLiteral("audio"), m_local->audioLevel() } };
}

namespace {

/// The device monitor waits on the sound and video servers: it runs on a worker thread.
QCoro::Task<> requireDevice(const GstEngineConfig &config, QString id, MediaDevice::Kind kind)
{
    // Named: GCC 12 destroys a temporary of a co_await expression twice.
    QFuture<QList<MediaDevice>> listing = core::runOnWorker(config.devices);
    const QList<MediaDevice> devices = co_await listing;
    // Kind and id must both match, so the id of an output is not accepted for a microphone.
    const bool known = std::any_of(devices.begin(), devices.end(),
        [&](const MediaDevice &device) { return device.kind == kind && device.deviceId == id; });
    if (!known)
        throw core::PlainError(QStringLiteral("That device is not connected."));
}

} // namespace

QCoro::Task<> GstMediaRoom::setAudioInputDevice(QString deviceId)
{
    const QPointer<GstMediaRoom> self(this);
    co_await requireDevice(m_config, deviceId, MediaDevice::Kind::AudioInput);
    if (!self)
        co_return;
    // Remembered even when no microphone is running, since publishMicrophone opens the device
    // named here. It is set only after the check, so an unknown device leaves the old choice in
    // place.
    m_options.audioCapture.deviceId = deviceId;
    if (m_microphone)
        m_microphone->replaceSource(m_config.microphone(deviceId));
    co_return;
}

QCoro::Task<> GstMediaRoom::setAudioOutputDevice(QString deviceId)
{
    const QPointer<GstMediaRoom> self(this);
    co_await requireDevice(m_config, deviceId, MediaDevice::Kind::AudioOutput);
    if (!self)
        co_return;
    // createSubscriber reads this on the next join; a speaker already running is switched right
    // away below.
    m_options.audioOutputDeviceId = deviceId;
    if (m_speaker)
        m_speaker->replaceSink(m_config.speaker(deviceId));
    co_return;
}

QCoro::Task<> GstMediaRoom::setVideoInputDevice(QString deviceId)
{
    const QPointer<GstMediaRoom> self(this);
    co_await requireDevice(m_config, deviceId, MediaDevice::Kind::VideoInput);
    if (!self)
        co_return;
    m_options.cameraCapture.deviceId = deviceId;
    if (m_local) {
        // Each camera publication gets a source of its own, because a GStreamer element can belong
        // to only one bin at a time.
        for (GstLocalVideoPublication *camera : m_local->videosFrom(TrackSource::Camera))
            static_cast<GstLocalVideoTrack *>(camera->track())->sender().replaceSource(m_config.camera(deviceId));
    }
    co_return;
}

} // namespace quenli::media::gst
