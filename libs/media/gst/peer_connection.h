#pragma once

#include "media/gst/gst_ptr.h"
#include "media/gst/ice_servers.h"

#include <QCoroTask>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace quenli::media::gst {

/// How a peer connection finds its addresses: this machine's own (UDP and
/// TCP), and those the given STUN and TURN servers see or relay. No UPnP
/// discovery and no server of its own choosing.
struct IceConfig {
    /// The addresses to gather from; empty: every interface the ICE stack
    /// finds (it skips loopback interfaces).
    QStringList localAddresses;
    /// The media server's, from its join answer.
    QList<IceServer> servers {};
    /// The loopback port of a tunnel that speaks TLS to a TURN server
    /// (host, port), 0 for none; unset: TURN over TLS is left out.
    std::function<quint16(const QString &host, quint16 port)> tlsTunnel {};
};

/// One webrtcbin in a pipeline of its own. Descriptions and candidates go
/// in and out as text; webrtcbin's promises become awaitable tasks. Every
/// signal is emitted on the thread that owns this object.
class PeerConnection : public QObject {
    Q_OBJECT
public:
    enum class State { New, Connecting, Connected, Disconnected, Failed, Closed };
    Q_ENUM(State)

    /// Called on a streaming thread for each incoming stream, which must be
    /// linked before it returns. The ids are the remote description's
    /// "a=msid" of the stream's media section (empty when it has none).
    using IncomingStream = std::function<void(GstPad *pad, const QString &streamId, const QString &trackId)>;

    PeerConnection(const QString &name, IceConfig ice, QObject *parent = nullptr);
    ~PeerConnection() override;

    GstElement *pipeline() const { return m_pipeline.get(); }
    GstElement *webrtc() const { return m_webrtc; }
    State state() const { return m_state; }

    void setIncomingStream(IncomingStream handler);

    /// A send-only transceiver fed from `src`, which gives RTP with `caps`
    /// (the offer is built from them, so they carry the payload type, SSRC
    /// and header extensions). Returns the track id the offers give it
    /// ("a=ssrc:N msid:<stream> <track id>").
    QString addSendTransceiver(GstPad *src, GstCaps *caps);
    /// Unlinks the source of `trackId`; its section is inactive from the
    /// next offer on. (webrtcbin cannot change a negotiated direction: the
    /// descriptions it exchanges say so in its place.)
    void stopSending(const QString &trackId);
    /// Starts the pipeline; the element gathers once a description is set.
    void start();

    /// Creates an offer or an answer and sets it as the local description.
    [[nodiscard]] QCoro::Task<QString> createOffer();
    [[nodiscard]] QCoro::Task<QString> createAnswer();
    /// Throws when the description is not valid SDP or is refused.
    [[nodiscard]] QCoro::Task<> setRemoteOffer(QString sdp);
    [[nodiscard]] QCoro::Task<> setRemoteAnswer(QString sdp);
    /// Candidates that come before the remote description wait for it.
    void addRemoteCandidate(int mlineIndex, const QString &candidate);

    /// The "a=mid" of a local media section, for trickled candidates.
    QString localMid(int mlineIndex) const;

signals:
    void localCandidate(int mlineIndex, const QString &candidate);
    void stateChanged(quenli::media::gst::PeerConnection::State state);
    /// Posted by an element of the pipeline, e.g. a `level` element.
    void levelMeasured(const QString &element, double rms);
    void failed(const QString &reason);

private:
    [[nodiscard]] QCoro::Task<QString> create(const char *signal, const char *field);
    [[nodiscard]] QCoro::Task<> setRemote(int type, QString sdp);
    static GstBusSyncReply onBusMessage(GstBus *bus, GstMessage *message, gpointer self);
    static void onIceCandidate(GstElement *webrtc, guint mline, gchar *candidate, gpointer self);
    static void onPadAdded(GstElement *webrtc, GstPad *pad, gpointer self);
    static void onStateNotify(GObject *webrtc, GParamSpec *, gpointer self);
    void rememberStreams(const QString &sdp);
    void rememberLocalMids(const QString &sdp);

    GstRef<GstElement> m_pipeline;
    GstElement *m_webrtc = nullptr;
    State m_state = State::New;
    mutable QMutex m_lock;
    IncomingStream m_incoming;
    /// mid -> (stream id, track id) from the latest remote description.
    QHash<QString, std::pair<QString, QString>> m_streams;
    QStringList m_localMids;
    /// Track id -> the send transceiver's sink pad (referenced).
    QHash<QString, GstPad *> m_sendPads;
    /// The sections of stopped transceivers.
    QSet<QString> m_stoppedMids;
    bool m_hasRemote = false;
    QList<std::pair<int, QString>> m_earlyCandidates;
};

} // namespace quenli::media::gst
