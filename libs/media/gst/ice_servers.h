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
    enum class Kind { Stun, Turn };
    Kind kind = Kind::Stun;
    QString uri;
    bool operator==(const IceServerUri &) const = default;
};

/// None for an address webrtcbin cannot use: another scheme, no host, or
/// TURN over TLS, which libnice speaks as plain TCP (it has TLS only for
/// Google's and Microsoft's dialects).
std::optional<IceServerUri> webrtcIceUri(const QString &url, const QString &username, const QString &credential);

} // namespace quenli::media::gst
