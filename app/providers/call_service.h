#pragma once

#include "models/friendship.h"
#include "state/cell.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::supabase {
class RealtimeChannel;
class SupabaseClient;
} // namespace quenli::supabase

namespace quenli::providers {

class CallKitService;
class VoiceService;

/// The holders a call service keeps current.
struct CallCells {
    state::Cell<std::optional<models::Friendship>> &incomingCall;
    state::Cell<std::optional<QString>> &activeCallFriendId;
    state::Cell<QSet<QString>> &friendsInCall;
    /// The own outgoing call rings.
    state::Cell<bool> &ringing;
};

/// One-to-one calls between friends. A call has no server of its own: its
/// state lives in the pair's friendship row ("call_status",
/// "call_caller_id"), which both clients write and follow through the
/// real-time feed, and the two meet in the pair's media room.
class CallService final : public QObject {
    Q_OBJECT
public:
    struct Deps {
        supabase::SupabaseClient &client;
        core::ErrorZone &zone;
        VoiceService &voice;
        CallKitService &callKit;
        CallCells cells;
        /// How long a call rings the friend unanswered.
        std::chrono::milliseconds ringTimeout { 30'000 };
    };

    explicit CallService(Deps deps, QObject *parent = nullptr);
    ~CallService() override;

    /// Follows the call columns of `userId`'s friendships and loads the
    /// friends in a call.
    void subscribeToIncoming(const QString &userId);

    /// Only without a call: accepts the friend's ringing call, or joins the
    /// pair's room and then rings the friend (`ring`) or marks the call
    /// active. The call is recorded, and the friend rung, only once the room
    /// is connected. Nothing without an accepted friendship of the pair.
    [[nodiscard]] QCoro::Task<> joinCall(
        QString ownId, QString friendId, QString ownAvatarPath, QString ownDisplayName, bool ring = true);
    /// Accepts a ringing incoming call: joins its room and marks it active.
    [[nodiscard]] QCoro::Task<> joinFromNotification(
        models::Friendship friendship, QString ownAvatarPath, QString ownDisplayName);
    /// Declines a ringing incoming call without joining: the caller stops
    /// ringing and stays in the room.
    [[nodiscard]] QCoro::Task<> dismissNotification(models::Friendship friendship);
    /// Ends the active call for both: the row goes back to idle and the room
    /// is left, also when the write fails (its failure comes after).
    [[nodiscard]] QCoro::Task<> endCall();
    /// Rings the friend of the active call again.
    [[nodiscard]] QCoro::Task<> ringFriend();
    /// Drops incoming calls that stopped ringing while nobody listened
    /// (or whose state cannot be read), then reloads the friends in a call.
    [[nodiscard]] QCoro::Task<> refreshPendingCalls();
    /// Forgets the call and stops following; the row and the room stay as they are.
    void dispose();

    bool isRinging() const { return m_ringing; }
    /// The feed of call changes has joined.
    bool isFollowing() const;
    const std::optional<QString> &activeCallId() const { return m_activeCallId; }
    QList<models::Friendship> pendingCalls() const { return m_pending; }

private:
    void onFriendshipChange(const QJsonObject &record);
    [[nodiscard]] QCoro::Task<QString> fetchUserName(QString userId);
    [[nodiscard]] QCoro::Task<std::optional<models::Friendship>> findFriendship(QString ownId, QString friendId);
    [[nodiscard]] QCoro::Task<> fetchActiveFriendCalls(QString ownId);
    [[nodiscard]] QCoro::Task<> reportIncoming(QString callId, QString callerId);
    [[nodiscard]] QCoro::Task<> writeCallColumns(
        QString friendshipId, models::CallStatus status, std::optional<QString> callerId);
    void ringTimedOut();
    void record(const QString &friendId, const QString &callId);
    void startRinging();
    void stopRinging();
    void removePending(const QString &friendshipId);
    /// The newest call still ringing here is the incoming call, none during a call.
    void publishIncoming();
    /// An incoming call that was answered, declined or stopped ringing is
    /// shown no more; another still ringing is shown on its next ring.
    void clearIncoming();
    void cleanup();

    /// Marks a call being placed or accepted for as long as it lives.
    struct Placing {
        explicit Placing(CallService *service)
            : m_service(service)
        {
            service->m_placing = true;
        }
        ~Placing()
        {
            if (m_service)
                m_service->m_placing = false;
        }
        QPointer<CallService> m_service;
    };

    Deps m_deps;
    std::optional<QString> m_ownId;
    std::optional<QString> m_activeCallId;
    /// A call is being placed or accepted; another one does nothing meanwhile.
    bool m_placing = false;
    /// Disposed: its streams are closed and it writes nothing more.
    bool m_disposed = false;
    bool m_ringing = false;
    QTimer m_ringTimer;
    /// Incoming ringing calls, oldest first.
    QList<models::Friendship> m_pending;
    QSet<QString> m_friendsInCall;
    QPointer<supabase::RealtimeChannel> m_channel;
};

} // namespace quenli::providers
