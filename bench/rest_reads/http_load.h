#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <vector>

class QTcpSocket;

/// Keeps `concurrency` keep-alive connections each sending one request after
/// another for a while, and records how long each answer took. The
/// connections are spread over up to four threads, as pgbench spreads its
/// clients in the same run.
class HttpLoad {
public:
    struct Result {
        qint64 requests = 0;
        qint64 errors = 0; // not 200, or a broken connection
        double seconds = 0;
        std::vector<qint64> latenciesUs; // sorted
        double at(double quantile) const;
    };

    HttpLoad(QHostAddress host, quint16 port, QByteArray request);

    /// Warms up for `warmupMs`, then measures for `durationMs`.
    Result run(int concurrency, int warmupMs, int durationMs);

private:
    /// One thread's connections; the latencies come back unsorted.
    Result runShare(int concurrency, int warmupMs, int durationMs) const;
    void send(QTcpSocket &socket) const;

    QHostAddress m_host;
    quint16 m_port;
    QByteArray m_request;
};
