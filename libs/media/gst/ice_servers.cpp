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

QString IceServerUri::viaTunnel(quint16 localPort) const
{
    return QStringLiteral("turn://") + userinfo + QStringLiteral("@127.0.0.1:") + QString::number(localPort)
        + QStringLiteral("?transport=tcp");
}

std::optional<IceServerUri> webrtcIceUri(const QString &url, const QString &username, const QString &credential)
{
    const qsizetype colon = url.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const QString scheme = url.left(colon).toLower();
    IceServerUri::Kind kind = IceServerUri::Kind::Stun;
    if (scheme == u"turn")
        kind = IceServerUri::Kind::Turn;
    else if (scheme == u"turns")
        kind = IceServerUri::Kind::TurnTls;
    else if (scheme != u"stun")
        return std::nullopt;
    // "host:port?query" read as the authority of a URL of our own.
    const QUrl parsed(QStringLiteral("x://") + url.mid(colon + 1));
    if (!parsed.isValid() || parsed.host().isEmpty())
        return std::nullopt;
    const quint16 port = quint16(parsed.port(kind == IceServerUri::Kind::TurnTls ? 5349 : 3478));
    const QString host = parsed.host().contains(u':') ? u'[' + parsed.host() + u']' : parsed.host();
    const QString address = host + u':' + QString::number(port);
    if (kind == IceServerUri::Kind::Stun)
        return IceServerUri { kind, QStringLiteral("stun://") + address };
    // Percent-encoded: webrtcbin unescapes them, and a colon in either would split them wrongly.
    const QString userinfo = QString::fromLatin1(QUrl::toPercentEncoding(username)) + u':'
        + QString::fromLatin1(QUrl::toPercentEncoding(credential));
    if (kind == IceServerUri::Kind::TurnTls)
        return IceServerUri { kind, {}, parsed.host(), port, userinfo };
    const QString transport = QUrlQuery(parsed).queryItemValue(QStringLiteral("transport")).toLower();
    return IceServerUri { kind,
        QStringLiteral("turn://") + userinfo + u'@' + address + QStringLiteral("?transport=")
            + (transport == u"tcp" ? QStringLiteral("tcp") : QStringLiteral("udp")) };
}

} // namespace quenli::media::gst
