/*
 * Serves scripted HTTP replies over loopback. A connection gathers bytes until the blank line that
 * ends the request head, records the path and is answered once from the route table. Timers write
 * the body block by block, so the event loop must run for a reply to progress.
 */
#include "http_stub.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace quenli::testing {

HttpStub::HttpStub()
{
    // Port 0 lets the system pick a free port, which url() then reads back.
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection())
            serve(socket);
    });
}

QUrl HttpStub::url(const QString &path) const
{
    QUrl u(QStringLiteral("http://127.0.0.1:%1").arg(serverPort()));
    u.setPath(path);
    return u;
}

void HttpStub::serve(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Shared by all readyRead calls of this socket, since a head may arrive in pieces.
    auto head = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
        head->append(socket->readAll());
        if (!head->contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        const QList<QByteArray> requestLine = head->left(head->indexOf("\r\n")).split(' ');
        const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
        m_requested.append(path);
        answer(socket, path);
    });
}

void HttpStub::answer(QTcpSocket *socket, const QString &path)
{
    const Route route = m_routes.value(path, Route { 404, "not found" });
    if (route.silent)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\n";
    if (route.withLength)
        head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
    // Without a length, only the closing of the connection tells the client that the body is
    // complete.
    head += "Connection: close\r\n\r\n";
    socket->write(head);

    QList<QByteArray> blocks;
    // At least 1, or the loop below would not advance. Division rounds down: 10 bytes in 4 blocks
    // give size 2 and so five blocks.
    const qsizetype size = std::max<qsizetype>(1, route.body.size() / std::max(1, route.blocks));
    for (qsizetype at = 0; at < route.body.size(); at += size)
        blocks.append(route.body.mid(at, size));
    QPointer<QTcpSocket> guard(socket);
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const bool last = i + 1 == blocks.size();
        if (route.stallAfterFirstBlock && i > 0)
            return;
        QTimer::singleShot(int(i) * route.blockGapMs, socket, [guard, block = blocks[i], last, route] {
            if (!guard)
                return;
            guard->write(block);
            guard->flush();
            if (last && !route.stallAfterFirstBlock)
                guard->disconnectFromHost();
        });
    }
    // An empty body sets no timer, so the connection is closed here.
    if (blocks.isEmpty())
        socket->disconnectFromHost();
}

} // namespace quenli::testing
