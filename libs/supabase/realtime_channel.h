#pragma once

#include "supabase/realtime_types.h"

#include <QCoroTask>

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace quenli::supabase {

class RealtimeClient;

namespace detail {
struct PhoenixMessage;
struct PushResult;
} // namespace detail

/// One named channel on the client's socket: table-change subscriptions and
/// broadcast events. Created and owned by RealtimeClient; keep it in a
/// QPointer and hand it back to RealtimeClient::removeChannel when done.
///
/// Callbacks run on the event loop, never after the channel was removed, and
/// may remove the channel themselves. An exception a callback throws goes to
/// the client's error zone.
class RealtimeChannel : public QObject {
    Q_OBJECT

public:
    using ChangeCallback = std::function<void(const ChangePayload &)>;
    /// Gets the message's payload object (the whole message when its payload
    /// is not an object).
    using BroadcastCallback = std::function<void(const QJsonObject &payload)>;
    using StatusCallback = std::function<void(const ChannelStatusEvent &)>;

    ~RealtimeChannel() override;

    /// As given, e.g. "messages-<id>".
    QString name() const { return m_name; }
    /// "realtime:" + name.
    QString topic() const;
    const ChannelOptions &options() const { return m_options; }

    /// Listens to changes of `table`. Only before subscribe(): the server
    /// learns the subscriptions when the channel joins.
    RealtimeChannel &onPostgresChanges(ChangeEvent event, QString table, std::optional<ChangeFilter> filter,
        ChangeCallback callback, QString schema = QStringLiteral("public"));
    /// Listens to broadcasts of `event` ("*" for every event).
    RealtimeChannel &onBroadcast(QString event, BroadcastCallback callback);

    /// Joins, and keeps the channel joined across dropped connections and
    /// server-side closes (rejoining with backoff) until unsubscribe() or
    /// removal. `onStatus` hears every Subscribed, ChannelError, TimedOut
    /// and Closed. A second call while subscribed does nothing.
    void subscribe(StatusCallback onStatus = {});
    /// Leaves; the status callback hears Closed, unless subscribe() follows
    /// before the server confirmed.
    void unsubscribe();
    bool isJoined() const { return m_state == State::Joined; }

    /// Sends a broadcast on the joined channel; with broadcastAck, completes
    /// when the server acknowledged it. Throws when the channel is not
    /// joined, the server refuses or no acknowledgement comes.
    [[nodiscard]] QCoro::Task<void> sendBroadcast(QString event, QJsonObject payload);

private:
    friend class RealtimeClient;

    enum class State { Idle, Waiting, Joining, Joined, Leaving };

    struct ChangeBinding {
        ChangeEvent event;
        QString schema;
        QString table;
        std::optional<ChangeFilter> filter;
        ChangeCallback callback;
        std::optional<qint64> serverId;
    };
    struct BroadcastBinding {
        QString event;
        BroadcastCallback callback;
    };

    RealtimeChannel(RealtimeClient &client, QString name, ChannelOptions options);

    QJsonObject joinPayload() const;
    void join();
    void onJoinResult(const QString &joinRef, const detail::PushResult &result);
    bool bindServerIds(const QJsonObject &response);
    void closeLater();
    void lost(ChannelStatusEvent event);
    void scheduleRejoin();
    void sendAccessToken();

    // Called by the client.
    void onSocketOpen();
    void onSocketDropped();
    void onTokenChanged();
    void handle(const detail::PhoenixMessage &message);
    void dispatchChange(const QJsonObject &payload);
    void dispatchBroadcast(const QJsonObject &payload);
    void teardown();

    void report(ChannelStatusEvent event);
    template <class F> void guardedCall(F &&call);

    RealtimeClient &m_client;
    QString m_name;
    ChannelOptions m_options;
    QList<ChangeBinding> m_changes;
    QList<BroadcastBinding> m_broadcasts;
    StatusCallback m_onStatus;
    State m_state = State::Idle;
    bool m_removed = false;
    bool m_everSubscribed = false;
    QString m_joinRef;
    QString m_joinToken;
    QString m_pendingTokenRef;
    int m_rejoinAttempts = 0;
    QTimer m_rejoinTimer;
};

} // namespace quenli::supabase
