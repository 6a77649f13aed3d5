#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

class QWebSocket;
class QTcpServer;
class QWebSocketServer;

namespace quenli::testing {

/// A scriptable in-process real-time server (channel protocol 1.0.0 on
/// loopback, port chosen at run time) for unit tests of the real-time client
/// and of the holders that subscribe through it.
///
/// It answers joins (echoing the table subscriptions with ids), leaves,
/// heartbeats and access tokens, records what clients sent, delivers table
/// changes to the subscriptions they match and broadcasts to the channels of
/// a name, and can fail joins, refuse tokens and drop every socket. Channels
/// are named as the client names them (without "realtime:").
///
/// Filters understood when matching changes: eq, neq, lt, lte, gt, gte and
/// in, one per subscription; numbers compare as numbers, the rest as text.
class FakeRealtimeServer : public QObject {
    Q_OBJECT

public:
    struct Join {
        QString channel;
        QString joinRef;
        QJsonObject config;
        QString accessToken;
        int connection = 0;
    };
    struct Frame {
        QString topic;
        QString event;
        QJsonObject payload;
        QString ref;
        QString joinRef;
        int connection = 0;
    };
    /// Decides a join: empty to accept, or the error reason to refuse it with
    /// (e.g. "InvalidJWTToken: Token has expired").
    using JoinCheck = std::function<QString(const Join &)>;
    /// Decides an access_token message: empty to accept, or the message of
    /// the system error sent before the channel is closed.
    using TokenCheck = std::function<QString(const QString &channel, const QString &token)>;

    explicit FakeRealtimeServer(QObject *parent = nullptr);
    ~FakeRealtimeServer() override;

    /// Listens on 127.0.0.1, on a free port the first time and on the same
    /// port after stopListening().
    bool listen();
    /// Stops accepting connections (open ones stay).
    void stopListening();
    /// The backend base address for ClientOptions ("http://127.0.0.1:<port>").
    QUrl baseUrl() const;

    // What clients did, in order.
    int connectionCount() const { return m_nextConnection; }
    int openConnections() const;
    /// The request address and "apikey" header of the last connection.
    QUrl lastRequestUrl() const { return m_lastUrl; }
    QByteArray lastApiKeyHeader() const { return m_lastApiKey; }
    const QList<Join> &joins() const { return m_joins; }
    QList<Join> joinsOf(const QString &channel) const;
    /// Names of channels left, in order.
    const QStringList &leaves() const { return m_leaves; }
    /// Every frame received (heartbeats included).
    const QList<Frame> &received() const { return m_received; }
    QList<Frame> receivedOf(const QString &event) const;
    /// Tokens of the access_token messages for `channel`, in order.
    QStringList accessTokensOf(const QString &channel) const;
    /// True when some open connection has `channel` joined.
    bool isJoined(const QString &channel) const;
    /// The token `channel` is joined with now (join or later update), or empty.
    QString tokenOf(const QString &channel) const;

    // Script.
    void setJoinCheck(JoinCheck check) { m_joinCheck = std::move(check); }
    void setTokenCheck(TokenCheck check) { m_tokenCheck = std::move(check); }
    /// Off: joins are held unanswered (the client's join may time out);
    /// switching it on again answers the held ones.
    void setAnswerJoins(bool answer);
    /// Off: heartbeats go unanswered (the client sees a dead socket).
    void setAnswerHeartbeats(bool answer) { m_answerHeartbeats = answer; }

    /// Delivers a table change to every joined subscription it matches
    /// (table, event, filter on the new row, or on the old row for DELETE);
    /// returns the number of channels it reached.
    int pushChange(const QString &table, const QString &type, const QJsonObject &record,
        const QJsonObject &oldRecord = {}, const QString &schema = QStringLiteral("public"));
    /// Sends {"type":"broadcast","event":event,"payload":payload} to every
    /// channel of that name; returns the number reached.
    int pushBroadcast(const QString &channel, const QString &event, const QJsonValue &payload);
    /// Sends a raw frame (ref null) to every channel of that name.
    int pushToChannel(const QString &channel, const QString &event, const QJsonObject &payload);
    /// Closes the channel from the server's side (phx_close with its join ref).
    void closeChannel(const QString &channel);
    /// Aborts every open connection.
    void dropConnections();

signals:
    void joined(const QString &channel);
    void left(const QString &channel);
    void frameReceived(const QString &event);

private:
    struct Subscription {
        qint64 id = 0;
        QString event;
        QString schema;
        QString table;
        QString filter;
    };
    struct JoinedChannel {
        QString joinRef;
        QString token;
        bool self = false;
        bool ack = false;
        QList<Subscription> subscriptions;
    };
    struct Connection {
        int id = 0;
        QWebSocket *socket = nullptr;
        QHash<QString, JoinedChannel> channels; // by topic
    };

    void onNewConnection();
    void onFrame(Connection *connection, const QString &text);
    void handleJoin(Connection *connection, const Frame &frame);
    void answerJoin(Connection *connection, const Frame &frame, const Join &join);
    void handleBroadcast(Connection *connection, const Frame &frame);
    void send(Connection *connection, const QString &topic, const QString &event, const QJsonObject &payload,
        const QString &ref = {});
    void reply(Connection *connection, const Frame &frame, const QString &status, const QJsonObject &response);

    std::unique_ptr<QTcpServer> m_listener;
    std::unique_ptr<QWebSocketServer> m_server;
    quint16 m_port = 0;
    QList<std::shared_ptr<Connection>> m_connections;
    int m_nextConnection = 0;
    qint64 m_nextSubscriptionId = 1000;
    QUrl m_lastUrl;
    QByteArray m_lastApiKey;
    QList<Join> m_joins;
    QStringList m_leaves;
    QList<Frame> m_received;
    QList<QPair<Frame, Join>> m_heldJoins;
    JoinCheck m_joinCheck;
    TokenCheck m_tokenCheck;
    bool m_answerJoins = true;
    bool m_answerHeartbeats = true;
};

} // namespace quenli::testing
