#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QWebSocket>

#include <functional>
#include <optional>

namespace quenli::testing {

/// One frame as a client sees it; null refs are empty strings.
struct Frame {
    QString joinRef;
    QString ref;
    QString topic;
    QString event;
    QJsonObject payload;

    QString status() const { return payload.value(u"status").toString(); }
    QJsonObject response() const { return payload.value(u"response").toObject(); }
};

/// A bare channel-protocol client for tests: sends what it is told and keeps
/// every frame it gets.
class PhoenixClient : public QObject {
    Q_OBJECT
public:
    explicit PhoenixClient(QString vsn = QStringLiteral("1.0.0"));

    /// Opens `base`'s socket with `apiKey`; false when it did not open.
    bool open(const QUrl &base, const QString &apiKey);
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    bool waitClosed();

    /// Sends a message and returns its ref.
    QString send(const QString &topic, const QString &event, const QJsonObject &payload, const QString &joinRef = {});
    void sendRaw(const QString &text) { m_socket.sendTextMessage(text); }

    /// Joins "realtime:<name>"; returns the reply (an empty frame when none came).
    Frame join(const QString &name, const QJsonObject &config, const QString &accessToken);
    QString joinRefOf(const QString &name) const { return m_joinRefs.value(name); }

    /// The reply to `ref`.
    std::optional<Frame> replyTo(const QString &ref);

    /// The first frame not yet taken that matches, waiting for it; taken
    /// frames are not offered again.
    std::optional<Frame> take(const std::function<bool(const Frame &)> &match, int timeoutMs = 10000);
    std::optional<Frame> take(const QString &topic, const QString &event);

    /// Frames received and not yet taken.
    QList<Frame> pending() const;

    QWebSocket &socket() { return m_socket; }

private:
    void onText(const QString &text);

    QString m_vsn;
    QWebSocket m_socket;
    QList<Frame> m_frames;
    QList<bool> m_taken;
    int m_nextRef = 1;
    QHash<QString, QString> m_joinRefs;
};

} // namespace quenli::testing
