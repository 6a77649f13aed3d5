#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace quenli::gateway {

/// The gateway's settings: command line first, then the environment, then the
/// local-development defaults.
struct Config {
    QHostAddress host = QHostAddress::LocalHost;
    quint16 port = 0; // 0 picks a free port
    QString dbUrl;
    QByteArray jwtSecret;
    int jwtLifetimeSeconds = 3600;
    QString anonKey;
    QString serviceKey;
    QString storageDir;
    QString livekitKey;
    QString livekitSecret;
    QUrl publicUrl; // empty: derived from the bound port
    // Live feed: a socket silent for this long is closed; one this far behind
    // in reading what it was sent is dropped.
    int realtimeIdleTimeoutMs = 60'000;
    qint64 realtimeMaxQueuedBytes = 16 * 1024 * 1024;
    // HTTP: a request head must arrive whole within the head timeout; a
    // kept-alive connection with no request for the idle timeout is closed.
    int httpHeadTimeoutMs = 10'000;
    int httpIdleTimeoutMs = 60'000;
    // A lost database is retried after the first delay, doubling up to the last.
    int dbReconnectMinMs = 100;
    int dbReconnectMaxMs = 2000;
    // HTTP connections are served, and their REST requests answered, on this
    // many threads beside the main one, each with its own database
    // connections; 0 keeps them on the main thread. The defaults give one
    // per core, up to 16.
    int restWorkers = 4;
    // Extensions' webhooks may sit on loopback, link-local and private
    // addresses: for development, where an extension runs beside the
    // gateway. Off, such targets are refused, so that an extension cannot
    // point the gateway's calls into the gateway's own network.
    bool privateWebhooks = false;

    /// The defaults with no command line and no environment.
    static Config defaults();

    /// Parses `arguments` (without the program name). On failure returns
    /// nothing and sets `error`.
    static std::optional<Config> parse(
        const QStringList &arguments, const QProcessEnvironment &environment, QString *error);

    /// publicUrl, or http://<host>:<boundPort> when none was given.
    QUrl publicUrlFor(quint16 boundPort) const;
};

} // namespace quenli::gateway
