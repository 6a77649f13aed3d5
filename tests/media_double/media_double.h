#pragma once

#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace quenli::testing {

/// The media server double of tests/media_double, started on a free port of
/// 127.0.0.1 and stopped in the destructor.
class MediaDouble {
public:
    struct Options {
        QString secret;
        int pingIntervalSeconds = 5;
        int pingTimeoutSeconds = 15;
        int departureTimeoutSeconds = 10;
        /// The address its ICE candidates carry: the private network
        /// namespace's veth end, which every ICE stack here reaches.
        QString iceHost = QStringLiteral("127.0.0.2");
        /// The STUN and TURN servers its join answers hand over, as JSON
        /// (see server.js); empty: none.
        QByteArray iceServers {};
    };

    explicit MediaDouble(Options options);
    ~MediaDouble();
    MediaDouble(const MediaDouble &) = delete;
    MediaDouble &operator=(const MediaDouble &) = delete;

    /// Waits until it listens; false with errorString() when it did not start.
    bool start();
    QString errorString() const { return m_error; }
    quint16 port() const { return m_port; }
    /// ws://127.0.0.1:<port>
    QUrl url() const;
    /// What it wrote to standard error so far (its --verbose log).
    QString log();
    /// A command for the double (see Rooms.command in rooms.js), e.g.
    /// "clock 3600", "refresh" or "drop <identity>"; done once its log says
    /// "done <command>".
    void command(const QByteArray &line);

private:
    Options m_options;
    QProcess m_process;
    QByteArray m_log;
    QString m_error;
    quint16 m_port = 0;
};

} // namespace quenli::testing
