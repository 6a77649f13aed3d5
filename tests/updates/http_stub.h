#pragma once

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

namespace quenli::testing {

/// A tiny HTTP server on a free loopback port that answers scripted paths,
/// with or without a length, in timed blocks, or not at all.
class HttpStub final : public QTcpServer {
    Q_OBJECT
public:
    struct Route {
        int status = 200;
        QByteArray body;
        bool withLength = true;
        int blocks = 1;
        int blockGapMs = 0;
        /// Sends the head and the first block, then nothing more.
        bool stallAfterFirstBlock = false;
        /// Reads the request and never answers.
        bool silent = false;
    };

    HttpStub();
    QUrl url(const QString &path = {}) const;
    void route(const QString &path, Route route) { m_routes.insert(path, route); }
    const QStringList &requested() const { return m_requested; }

private:
    void serve(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QString &path);

    QHash<QString, Route> m_routes;
    QStringList m_requested;
};

} // namespace quenli::testing
