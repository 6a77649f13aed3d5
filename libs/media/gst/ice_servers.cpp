#include "media/gst/ice_servers.h"

#include <QUrl>
#include <QUrlQuery>

namespace quenli::media::gst {

QList<IceServer> iceServersOf(const google::protobuf::RepeatedPtrField<livekit::ICEServer> &servers)
{
    QList<IceServer> found;
    for (const livekit::ICEServer &server : servers) {
        IceServer entry { {}, QString::fromStdString(server.username()), QString::fromStdString(server.credential()) };
        for (const std::string &url : server.urls())
            entry.urls.append(QString::fromStdString(url));
        found.append(entry);
    }
    return found;
}

std::optional<IceServerUri> webrtcIceUri(const QString &url, const QString &username, const QString &credential)
{
    const qsizetype colon = url.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const QString scheme = url.left(colon).toLower();
    if (scheme != u"stun" && scheme != u"turn")
        return std::nullopt;
    // "host:port?query" read as the authority of a URL of our own.
    const QUrl parsed(QStringLiteral("x://") + url.mid(colon + 1));
    if (!parsed.isValid() || parsed.host().isEmpty())
        return std::nullopt;
    const bool turn = scheme == u"turn";
    const QString host = parsed.host().contains(u':') ? u'[' + parsed.host() + u']' : parsed.host();
    QString uri = scheme + QStringLiteral("://");
    if (turn) {
        // Percent-encoded: webrtcbin unescapes them, and a colon in either would split them wrongly.
        uri += QString::fromLatin1(QUrl::toPercentEncoding(username)) + u':'
            + QString::fromLatin1(QUrl::toPercentEncoding(credential)) + u'@';
    }
    uri += host + u':' + QString::number(parsed.port(3478));
    if (turn) {
        const QString transport = QUrlQuery(parsed).queryItemValue(QStringLiteral("transport")).toLower();
        uri += QStringLiteral("?transport=") + (transport == u"tcp" ? QStringLiteral("tcp") : QStringLiteral("udp"));
    }
    return IceServerUri { turn ? IceServerUri::Kind::Turn : IceServerUri::Kind::Stun, uri };
}

} // namespace quenli::media::gst
