/*
 * Listens on loopback ports and pipes what connects there through TLS sockets. open() runs on the
 * caller's thread and blocks while the worker thread sets up a listener; accepting, handshakes and
 * forwarding then run in the worker's event loop. The port table has no lock, so calls to open()
 * must not overlap.
 */
#include "media/gst/tls_tunnels.h"

#include "core/logging.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>

namespace quenli::media::gst {

namespace {

/// Carries one accepted connection to the server; both end together.
void carry(QTcpSocket *plain, const QString &host, quint16 port, const QList<QSslCertificate> &trusted)
{
    // Being a child of the plain socket, the TLS socket is deleted with it.
    auto *tls = new QSslSocket(plain);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(trusted);
    tls->setSslConfiguration(configuration);
    tls->setPeerVerifyName(host);
    // What comes before the handshake is through waits in the plain socket.
    const auto forward = [plain, tls] {
        if (tls->isEncrypted())
            tls->write(plain->readAll());
    };
    QObject::connect(plain, &QTcpSocket::readyRead, tls, forward);
    // Bytes already buffered cause no new readyRead, so without this flush a client that sends
    // once and waits for the answer would hang.
    QObject::connect(tls, &QSslSocket::encrypted, tls, forward);
    QObject::connect(tls, &QSslSocket::readyRead, plain, [plain, tls] { plain->write(tls->readAll()); });
    // An error and a disconnect may both lead here, and repeating these calls is harmless.
    // Deletion is deferred because a signal of the child TLS socket is still being delivered.
    const auto end = [plain] {
        plain->disconnectFromHost();
        plain->deleteLater();
    };
    QObject::connect(tls, &QSslSocket::disconnected, plain, end);
    // The server closing the connection is an ordinary end and is not logged, but the plain side
    // is closed for it too.
    QObject::connect(tls, &QSslSocket::errorOccurred, plain, [tls, end](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            qCWarning(core::lcMedia).noquote() << "TURN over TLS:" << tls->errorString();
        end();
    });
    QObject::connect(plain, &QTcpSocket::disconnected, tls, [tls] { tls->disconnectFromHost(); });
    tls->connectToHostEncrypted(host, port);
}

} // namespace

TlsTunnels::TlsTunnels(QList<QSslCertificate> trusted)
    : m_context(new QObject)
    , m_trusted(std::move(trusted))
{
    m_thread.setObjectName(QStringLiteral("turn-tls"));
    m_context->moveToThread(&m_thread);
    // Deletes the context, and with it the listeners and their connections, as the thread ends.
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

TlsTunnels::~TlsTunnels()
{
    m_thread.quit();
    m_thread.wait();
}

quint16 TlsTunnels::open(const QString &host, quint16 port)
{
    const QString key = host + u'|' + QString::number(port);
    if (const auto found = m_doors.constFind(key); found != m_doors.constEnd())
        return *found;
    quint16 local = 0;
    const QList<QSslCertificate> trusted = m_trusted;
    // Blocking keeps `local` alive while the lambda writes to it through a reference. Called from
    // the worker thread itself, this would deadlock.
    QMetaObject::invokeMethod(
        m_context,
        [this, host, port, trusted, &local] {
            auto *door = new QTcpServer(m_context);
            // Without a port argument the system picks a free one, read back below.
            if (!door->listen(QHostAddress::LocalHost)) {
                qCWarning(core::lcMedia).noquote() << "TURN over TLS: no local port:" << door->errorString();
                delete door;
                return;
            }
            QObject::connect(door, &QTcpServer::newConnection, door, [door, host, port, trusted] {
                while (QTcpSocket *plain = door->nextPendingConnection())
                    carry(plain, host, port, trusted);
            });
            local = door->serverPort();
        },
        Qt::BlockingQueuedConnection);
    // A failure is not remembered, so the next call for the same server tries again.
    if (local != 0)
        m_doors.insert(key, local);
    return local;
}

} // namespace quenli::media::gst
