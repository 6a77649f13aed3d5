#pragma once

#include "media/gst/protocol/livekit_rtc.pb.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::media::gst {

/// A STUN or TURN server as the media server hands it over: addresses in
/// the browsers' form ("stun:host:port", "turn:host:port?transport=tcp",
/// "turns:host:443?transport=tcp") and the TURN credentials.
struct IceServer {
    QStringList urls;
    QString username;
    QString credential;
    bool operator==(const IceServer &) const = default;
};

QList<IceServer> iceServersOf(const google::protobuf::RepeatedPtrField<livekit::ICEServer> &servers);

/// What webrtcbin takes for one address: its "stun-server" or one
/// "add-turn-server" ("turn://user:pass@host:port?transport=udp").
struct IceServerUri {
    enum class Kind { Stun, Turn, TurnTls };
    Kind kind = Kind::Stun;
    /// Empty for TURN over TLS, which goes through a tunnel (viaTunnel).
    QString uri {};
    /// TURN over TLS: the server and the credentials as the URI carries them.
    QString host {};
    quint16 port = 0;
    QString userinfo {};
    /// TURN over TCP to a local tunnel on `localPort` that speaks TLS to the server.
    QString viaTunnel(quint16 localPort) const;
    bool operator==(const IceServerUri &) const = default;
};

/// None for an address webrtcbin cannot use: another scheme or no host.
std::optional<IceServerUri> webrtcIceUri(const QString &url, const QString &username, const QString &credential);

} // namespace quenli::media::gst
