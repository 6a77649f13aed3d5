/*
 * Drives one webrtcbin element, turning its promise callbacks into awaitable tasks and its
 * callbacks on GStreamer threads into Qt signals. An offer or answer passes through create,
 * onCreated and onLocalSet before the awaiting caller gets its text. A remote description passes
 * through setRemote and onRemoteSet, after which held-back candidates are handed over. Signals are
 * queued to the owner's thread, while incoming pads go straight to the handler on the thread that
 * adds them; the lock guards the handler and stream table they use. Directions of stopped sections
 * are rewritten in the exchanged text, outside webrtcbin.
 */
#include "media/gst/peer_connection.h"

#include "core/logging.h"
#include "media/gst/webrtc_api.h"

#include <QCoroFuture>
#include <QFuture>
#include <QMutexLocker>
#include <QPointer>
#include <QPromise>

#include <cmath>

#include <stdexcept>

namespace quenli::media::gst {

namespace {

using TextPromise = QPromise<QString>;

// Carried from one promise callback to the next. It lives on the heap because the callbacks
// outlast the call that starts them; the callback that settles the promise deletes it.
struct CreateContext {
    std::shared_ptr<TextPromise> promise;
    GstElement *webrtc;
    QByteArray field;
    QString text;
};

// Settles the promise with an exception, which the co_await on its future rethrows in the waiting
// coroutine.
void fail(TextPromise &promise, const QString &reason)
{
    promise.setException(std::make_exception_ptr(std::runtime_error(reason.toStdString())));
    promise.finish();
}

/// The error a promise was answered with, or empty.
QString replyError(GstPromise *promise)
{
    // Called from change functions, where the promise is already settled, so the wait returns at
    // once. An interrupted or expired promise counts as an error.
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED)
        return QStringLiteral("no reply");
    const GstStructure *reply = gst_promise_get_reply(promise);
    // A reply without an error field, or no reply structure at all, means success. The structure
    // belongs to the promise, so callers read it before they drop their reference.
    if (!reply || !gst_structure_has_field(reply, "error"))
        return {};
    GError *error = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("refused");
    g_clear_error(&error);
    return text;
}

/// `sdp` with the direction attribute `from` of the sections `mids` made `to`.
QString withDirection(const QString &sdp, const QSet<QString> &mids, QStringView from, QStringView to)
{
    if (mids.isEmpty())
        return sdp;
    QStringList lines = sdp.split(u'\n');
    const QString fromLine = QStringLiteral("a=") + from.toString();
    qsizetype start = 0;
    // Handles the lines from start up to end. Two passes are needed because the direction may come
    // before the a=mid line that decides whether the section is meant. With mids {1}, from
    // sendonly and to inactive, the section with a=mid:1 gets a=inactive in place of a=sendonly,
    // and the others stay as they are.
    const auto rewrite = [&](qsizetype end) {
        QString mid;
        for (qsizetype i = start; i < end; ++i) {
            if (lines[i].startsWith(u"a=mid:"))
                mid = lines[i].mid(6).trimmed();
        }
        // The first call covers the session lines before the first m= line, which normally carry
        // no mid and so are left alone.
        if (mid.isEmpty() || !mids.contains(mid))
            return;
        for (qsizetype i = start; i < end; ++i) {
            // The match ignores the carriage return that splitting at the line feed leaves behind,
            // and the new line gets it back, so CRLF endings survive.
            if (lines[i].trimmed() == fromLine)
                lines[i] = QStringLiteral("a=") + to.toString()
                    + (lines[i].endsWith(u'\r') ? QStringLiteral("\r") : QString());
        }
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(u"m=")) {
            rewrite(i);
            start = i;
        }
    }
    // The last section has no m= line after it to end it.
    rewrite(lines.size());
    return lines.join(u'\n');
}

// Last step of create: the text is delivered once webrtcbin has accepted it as the local
// description, so a caller does not send out one that failed to apply.
void onLocalSet(GstPromise *promise, gpointer data)
{
    auto *context = static_cast<CreateContext *>(data);
    const QString error = replyError(promise);
    gst_promise_unref(promise);
    if (!error.isEmpty()) {
        fail(*context->promise, error);
    } else {
        context->promise->addResult(context->text);
        context->promise->finish();
    }
    delete context;
}

// Middle step of create: takes the description out of the reply and sets it as the local one. On
// success the context passes on to onLocalSet; on failure it is deleted here.
void onCreated(GstPromise *promise, gpointer data)
{
    auto *context = static_cast<CreateContext *>(data);
    GstWebRTCSessionDescription *description = nullptr;
    QString error = replyError(promise);
    if (error.isEmpty()) {
        // This gives a copy of the description, which stays valid after the promise is released
        // and has to be freed at the end.
        gst_structure_get(gst_promise_get_reply(promise), context->field.constData(),
            gst_webrtc_session_description_get_type(), &description, nullptr);
        if (!description)
            error = QStringLiteral("no description");
    }
    gst_promise_unref(promise);
    if (!error.isEmpty()) {
        fail(*context->promise, error);
        delete context;
        return;
    }
    gchar *text = gst_sdp_message_as_text(description->sdp);
    // Stored before the signal is emitted, because onLocalSet may run and delete the context at
    // once. Nothing after the emit may touch the context.
    context->text = QString::fromUtf8(text);
    g_free(text);
    // Runs on the element's own thread: waiting here would stall it, so the
    // local description reports back through a second promise.
    g_signal_emit_by_name(context->webrtc, "set-local-description", description,
        gst_promise_new_with_change_func(onLocalSet, context, nullptr));
    gst_webrtc_session_description_free(description);
}

// Settles the promise that setRemote left on the heap and deletes it. The exception has to be set
// before finish, since a finished promise takes no further results.
void onRemoteSet(GstPromise *promise, gpointer data)
{
    auto *done = static_cast<QPromise<void> *>(data);
    const QString error = replyError(promise);
    gst_promise_unref(promise);
    if (!error.isEmpty())
        done->setException(std::make_exception_ptr(std::runtime_error(error.toStdString())));
    done->finish();
    delete done;
}

PeerConnection::State toState(int value)
{
    switch (value) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
        return PeerConnection::State::Connecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
        return PeerConnection::State::Connected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        return PeerConnection::State::Disconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
        return PeerConnection::State::Failed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
        return PeerConnection::State::Closed;
    // Values without a case of their own, the element's NEW among them, become New.
    default:
        return PeerConnection::State::New;
    }
}

void addIceServers(GstElement *webrtc, const IceConfig &config)
{
    bool haveStun = false;
    for (const IceServer &server : config.servers) {
        for (const QString &url : server.urls) {
            std::optional<IceServerUri> uri = webrtcIceUri(url, server.username, server.credential);
            // A TURN server over TLS is reached through the tunnel: its address is replaced by one
            // for the tunnel's port, and it goes on as plain TURN. Without a tunnel function, or
            // with port 0, the entry is left out with the warning below.
            if (uri && uri->kind == IceServerUri::Kind::TurnTls) {
                const quint16 door = config.tlsTunnel ? config.tlsTunnel(uri->host, uri->port) : 0;
                if (door != 0)
                    uri = IceServerUri { IceServerUri::Kind::Turn, uri->viaTunnel(door) };
                else
                    uri.reset();
            }
            if (!uri) {
                qCWarning(core::lcMedia).noquote() << "ICE server not usable, left out:" << url.section(u'?', 0, 0);
                continue;
            }
            const QByteArray text = uri->uri.toUtf8();
            if (uri->kind == IceServerUri::Kind::Turn) {
                gboolean added = FALSE;
                g_signal_emit_by_name(webrtc, "add-turn-server", text.constData(), &added);
                if (!added)
                    qCWarning(core::lcMedia).noquote() << "TURN server refused:" << url.section(u'?', 0, 0);
            } else if (!haveStun) {
                // webrtcbin asks one STUN server.
                g_object_set(webrtc, "stun-server", text.constData(), nullptr);
                // The first usable STUN address wins; later ones are passed over without a
                // warning.
                haveStun = true;
            }
        }
    }
}

// Runs in the constructor, before a description can be set, so these settings are in place when
// gathering begins.
void configureIce(GstElement *webrtc, const IceConfig &config)
{
    addIceServers(webrtc, config);
    GstObject *ice = nullptr;
    // Reading an object property returns a new reference, here and for the agent below; both are
    // dropped once used.
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (!ice)
        return;
    // TCP candidates for a server that offers them, where UDP is blocked.
    g_object_set(ice, "ice-tcp", TRUE, nullptr);
    NiceAgent *agent = nullptr;
    g_object_get(ice, "agent", &agent, nullptr);
    if (agent) {
        // UPnP discovery would send multicast to the local network.
        g_object_set(agent, "upnp", FALSE, nullptr);
        for (const QString &address : config.localAddresses) {
            NiceAddress *nice = nice_address_new();
            // An address that does not parse is skipped, and the remaining ones are still added.
            if (nice_address_set_from_string(nice, address.toUtf8().constData()))
                nice_agent_add_local_address(agent, nice);
            nice_address_free(nice);
        }
        g_object_unref(agent);
    }
    gst_object_unref(ice);
}

} // namespace

PeerConnection::PeerConnection(const QString &name, IceConfig ice, QObject *parent)
    : QObject(parent)
{
    ensureGstInitialised();
    // A new pipeline has a floating reference; sinking it gives m_pipeline a reference of its own
    // to release.
    m_pipeline.reset(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(name.toUtf8().constData()))));
    m_webrtc = gst_element_factory_make("webrtcbin", "webrtc");
    if (!m_webrtc)
        throw std::runtime_error("the webrtcbin element is not installed");
    gst_util_set_object_arg(G_OBJECT(m_webrtc), "bundle-policy", "max-bundle");
    // The bin takes over the element, so m_webrtc is a borrowed pointer that holds as long as the
    // pipeline keeps the element.
    gst_bin_add(GST_BIN(m_pipeline.get()), m_webrtc);
    configureIce(m_webrtc, ice);

    g_signal_connect(m_webrtc, "on-ice-candidate", G_CALLBACK(onIceCandidate), this);
    g_signal_connect(m_webrtc, "pad-added", G_CALLBACK(onPadAdded), this);
    g_signal_connect(m_webrtc, "notify::connection-state", G_CALLBACK(onStateNotify), this);
    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(m_pipeline.get()));
    // A sync handler runs on the thread that posts the message, so no GLib main loop is needed to
    // read the bus.
    gst_bus_set_sync_handler(bus, onBusMessage, this, nullptr);
    gst_object_unref(bus);
}

PeerConnection::~PeerConnection()
{
    for (GstPad *pad : std::as_const(m_sendPads))
        gst_object_unref(pad);
    // The signal handlers go first, so the shutdown itself raises no more of these callbacks. The
    // NULL state then stops the streaming threads before the bus handler, which also holds this
    // pointer, is removed. Calls already queued to this object are discarded by Qt when it is
    // destroyed.
    g_signal_handlers_disconnect_by_data(m_webrtc, this);
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(m_pipeline.get()));
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
}

// Set this before the remote description is applied: onPadAdded passes a pad over when there is no
// handler, and does not offer it again later.
void PeerConnection::setIncomingStream(IncomingStream handler)
{
    const QMutexLocker locker(&m_lock);
    m_incoming = std::move(handler);
}

// Requesting the pad makes webrtcbin create the transceiver behind it, which is then limited to
// sending and to the codec in the caps. The transceiver's object name serves as the track id and
// as the key under which stopSending finds the pad.
QString PeerConnection::addSendTransceiver(GstPad *src, GstCaps *caps)
{
    GstPad *sink = gst_element_request_pad_simple(m_webrtc, "sink_%u");
    QString trackId;
    GObject *transceiver = nullptr;
    g_object_get(sink, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        g_object_set(transceiver, "codec-preferences", caps, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY,
            nullptr);
        trackId = QString::fromUtf8(GST_OBJECT_NAME(transceiver));
        g_object_unref(transceiver);
    }
    // On failure the pad goes back to webrtcbin and the throw leaves no entry in m_sendPads. On
    // success that table keeps the reference from the request.
    if (gst_pad_link(src, sink) != GST_PAD_LINK_OK) {
        gst_element_release_request_pad(m_webrtc, sink);
        gst_object_unref(sink);
        throw std::runtime_error("cannot link a sending stream");
    }
    m_sendPads.insert(trackId, sink);
    return trackId;
}

void PeerConnection::stopSending(const QString &trackId)
{
    // Taking the entry out makes a second call with the same id do nothing, and hands the pad's
    // reference to this method, which releases it at the end.
    GstPad *sink = m_sendPads.take(trackId);
    if (!sink)
        return;
    GObject *transceiver = nullptr;
    g_object_get(sink, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        gchar *mid = nullptr;
        // The mid is read while the pad still leads to its transceiver. It is null as long as the
        // section has not been negotiated, and then nothing is recorded.
        g_object_get(transceiver, "mid", &mid, nullptr);
        if (mid)
            m_stoppedMids.insert(QString::fromUtf8(mid));
        g_free(mid);
        g_object_unref(transceiver);
    }
    if (GstPad *peer = gst_pad_get_peer(sink)) {
        gst_pad_unlink(peer, sink);
        gst_object_unref(peer);
    }
    gst_element_release_request_pad(m_webrtc, sink);
    gst_object_unref(sink);
}

void PeerConnection::start()
{
    if (gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw std::runtime_error("the media pipeline did not start");
}

QCoro::Task<QString> PeerConnection::createOffer()
{
    return create("create-offer", "offer");
}

QCoro::Task<QString> PeerConnection::createAnswer()
{
    return create("create-answer", "answer");
}

// Shared by createOffer and createAnswer: signal names webrtcbin's action, and field the entry of
// its reply that holds the description. A failure in either callback comes out of the co_await as
// an exception.
QCoro::Task<QString> PeerConnection::create(const char *signal, const char *field)
{
    auto promise = std::make_shared<TextPromise>();
    promise->start();
    QFuture<QString> future = promise->future();
    auto *context = new CreateContext { promise, m_webrtc, QByteArray(field), {} };
    g_signal_emit_by_name(m_webrtc, signal, nullptr, gst_promise_new_with_change_func(onCreated, context, nullptr));
    // The object may be destroyed while the coroutine waits. Its members are then off limits, and
    // the text is returned as webrtcbin made it.
    const QPointer<PeerConnection> self(this);
    const QString sdp = co_await future;
    if (!self)
        co_return sdp;
    rememberLocalMids(sdp);
    // The local description inside webrtcbin still says sendonly for a stopped section; the
    // returned copy, meant for the other side, says inactive.
    co_return withDirection(sdp, m_stoppedMids, u"sendonly", u"inactive");
}

QCoro::Task<> PeerConnection::setRemoteOffer(QString sdp)
{
    return setRemote(GST_WEBRTC_SDP_TYPE_OFFER, std::move(sdp));
}

// The counterpart of the rewrite in create: the other side was offered inactive and answers
// inactive, but the offer webrtcbin holds says sendonly, for which recvonly is the matching
// answer.
QCoro::Task<> PeerConnection::setRemoteAnswer(QString sdp)
{
    // What webrtcbin, still sending there in its own view, would have been answered.
    return setRemote(GST_WEBRTC_SDP_TYPE_ANSWER, withDirection(sdp, m_stoppedMids, u"inactive", u"recvonly"));
}

QCoro::Task<> PeerConnection::setRemote(int type, QString sdp)
{
    GstSDPMessage *message = nullptr;
    gst_sdp_message_new(&message);
    const QByteArray text = sdp.toUtf8();
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(text.constData()), guint(text.size()), message)
        != GST_SDP_OK) {
        // A message that did not parse still belongs to this method. Once wrapped in the
        // description below, it is freed together with it.
        gst_sdp_message_free(message);
        throw std::runtime_error("the remote description is not valid SDP");
    }
    // The ids have to be in place before the description is applied, since onPadAdded can look
    // them up on another thread before this coroutine resumes.
    rememberStreams(sdp);
    auto *done = new QPromise<void>();
    done->start();
    QFuture<void> future = done->future();
    GstWebRTCSessionDescription *description
        = gst_webrtc_session_description_new(static_cast<GstWebRTCSDPType>(type), message);
    g_signal_emit_by_name(
        m_webrtc, "set-remote-description", description, gst_promise_new_with_change_func(onRemoteSet, done, nullptr));
    gst_webrtc_session_description_free(description);
    const QPointer<PeerConnection> self(this);
    co_await future;
    // Candidates wait for the first remote description, so a later one has nothing to hand over.
    // If the description is refused, the co_await throws and the candidates stay queued.
    if (!self || m_hasRemote)
        co_return;
    // Set before the loop, or addRemoteCandidate would put the candidates back in the queue.
    m_hasRemote = true;
    for (const auto &[mline, candidate] : std::exchange(m_earlyCandidates, {}))
        addRemoteCandidate(mline, candidate);
}

void PeerConnection::addRemoteCandidate(int mlineIndex, const QString &candidate)
{
    if (!m_hasRemote) {
        m_earlyCandidates.append({ mlineIndex, candidate });
        return;
    }
    g_signal_emit_by_name(m_webrtc, "add-ice-candidate", guint(mlineIndex), candidate.toUtf8().constData());
}

// Falls back to the index as text for a section not yet remembered: before there is a local
// description, index 2 gives "2".
QString PeerConnection::localMid(int mlineIndex) const
{
    const QMutexLocker locker(&m_lock);
    return m_localMids.value(mlineIndex, QString::number(mlineIndex));
}

namespace {

/// The "a=mid" of each media section, in order, with what `line` makes of
/// each attribute line of the section.
template <typename OnLine> QStringList scanSections(const QString &sdp, OnLine onLine)
{
    // Gets one entry per m= line, empty until its a=mid line turns up, so that a position in the
    // list is also the m-line index. Lines before the first m= line are skipped.
    QStringList mids;
    bool inMedia = false;
    for (QStringView line : QStringView(sdp).split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u"m=")) {
            inMedia = true;
            mids.append(QString());
        } else if (inMedia && line.startsWith(u"a=mid:")) {
            mids.last() = line.mid(6).toString();
        } else if (inMedia) {
            onLine(mids.size() - 1, line);
        }
    }
    return mids;
}

} // namespace

void PeerConnection::rememberLocalMids(const QString &sdp)
{
    const QStringList mids = scanSections(sdp, [](qsizetype, QStringView) {});
    // The text is scanned before the lock is taken, which is then held just for the assignment.
    const QMutexLocker locker(&m_lock);
    m_localMids = mids;
}

void PeerConnection::rememberStreams(const QString &sdp)
{
    // The ids are gathered by section number first, because a=msid may come before the a=mid that
    // gives the final key. A section with a=mid:0 and "a=msid:s1 t1" ends up under "0" as (s1,
    // t1); without a second part the track id is empty.
    QHash<qsizetype, std::pair<QString, QString>> bySection;
    const QStringList mids = scanSections(sdp, [&](qsizetype section, QStringView line) {
        if (!line.startsWith(u"a=msid:"))
            return;
        const QList<QStringView> parts = line.mid(7).split(u' ');
        bySection[section] = { parts.value(0).toString(), parts.value(1).toString() };
    });
    QHash<QString, std::pair<QString, QString>> streams;
    for (qsizetype i = 0; i < mids.size(); ++i) {
        if (bySection.contains(i))
            streams.insert(mids[i], bySection.value(i));
    }
    const QMutexLocker locker(&m_lock);
    // Replaces the whole table, so streams missing from the newest description are forgotten.
    m_streams = streams;
}

GstBusSyncReply PeerConnection::onBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    auto *self = static_cast<PeerConnection *>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString reason = QString::fromUtf8(error ? error->message : "media error");
        g_clear_error(&error);
        QMetaObject::invokeMethod(
            self, [self, reason] { emit self->failed(reason); }, Qt::QueuedConnection);
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
        const GstStructure *structure = gst_message_get_structure(message);
        if (gst_structure_has_name(structure, "level")) {
            // The level element gives one RMS value per channel in dB, of which the first is used.
            // A value of -20 dB becomes 10^(-20/20) = 0.1; with no value, -127 dB gives nearly 0.
            const GValue *rms = gst_structure_get_value(structure, "rms");
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            const auto *values = rms ? static_cast<const GValueArray *>(g_value_get_boxed(rms)) : nullptr;
            const double db = values && values->n_values > 0 ? g_value_get_double(&values->values[0]) : -127.0;
            G_GNUC_END_IGNORE_DEPRECATIONS
            const QString element = QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)));
            const double linear = std::pow(10.0, db / 20.0);
            QMetaObject::invokeMethod(
                self, [self, element, linear] { emit self->levelMeasured(element, linear); }, Qt::QueuedConnection);
        }
    }
    // A handler that returns GST_BUS_DROP has to release the message itself. Dropped messages do
    // not enter the bus queue, so they cannot pile up there.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void PeerConnection::onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data)
{
    auto *self = static_cast<PeerConnection *>(data);
    // Copied, because the string need not outlive this callback, while the queued call runs later.
    const QString text = QString::fromUtf8(candidate);
    const int index = int(mline);
    QMetaObject::invokeMethod(
        self, [self, index, text] { emit self->localCandidate(index, text); }, Qt::QueuedConnection);
}

void PeerConnection::onPadAdded(GstElement *, GstPad *pad, gpointer data)
{
    // webrtcbin also announces the sink pads requested for sending; those are not incoming
    // streams.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    auto *self = static_cast<PeerConnection *>(data);
    QString mid;
    GObject *transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        gchar *text = nullptr;
        g_object_get(transceiver, "mid", &text, nullptr);
        mid = QString::fromUtf8(text);
        g_free(text);
        g_object_unref(transceiver);
    }
    IncomingStream handler;
    std::pair<QString, QString> ids;
    {
        const QMutexLocker locker(&self->m_lock);
        // The handler is copied and then called without the lock, so it may itself call methods
        // that take the lock, which is not recursive.
        handler = self->m_incoming;
        ids = self->m_streams.value(mid);
    }
    if (handler)
        handler(pad, ids.first, ids.second);
}

void PeerConnection::onStateNotify(GObject *webrtc, GParamSpec *, gpointer data)
{
    auto *self = static_cast<PeerConnection *>(data);
    int value = 0;
    g_object_get(webrtc, "connection-state", &value, nullptr);
    const State state = toState(value);
    QMetaObject::invokeMethod(
        self,
        [self, state] {
            // The comparison runs in the queued call, on the owner's thread, so this update of
            // m_state takes no lock. Repeated notifications of one state emit a single
            // stateChanged.
            if (self->m_state == state)
                return;
            self->m_state = state;
            emit self->stateChanged(state);
        },
        Qt::QueuedConnection);
}

} // namespace quenli::media::gst
