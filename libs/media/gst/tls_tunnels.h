#pragma once

#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QThread>

namespace quenli::media::gst {

/// Loopback doors to TURN servers that speak TLS. libnice has TLS only for
/// Google's and Microsoft's dialects, so it speaks standard TURN over TCP
/// to a loopback port here, and a worker thread carries each connection on
/// over TLS to the server, verified by its name.
class TlsTunnels final {
public:
    /// `trusted`: certificates trusted beside the system's.
    explicit TlsTunnels(QList<QSslCertificate> trusted = {});
    ~TlsTunnels();
    TlsTunnels(const TlsTunnels &) = delete;
    TlsTunnels &operator=(const TlsTunnels &) = delete;

    /// The port on 127.0.0.1 that leads to host:port (one per server); 0
    /// when none could be opened.
    quint16 open(const QString &host, quint16 port);

private:
    QThread m_thread;
    /// Lives in the thread; the doors and their connections are its children.
    QObject *m_context;
    QList<QSslCertificate> m_trusted;
    QHash<QString, quint16> m_doors;
};

} // namespace quenli::media::gst
