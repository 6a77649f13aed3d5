#pragma once

#include "models/friendship.h"
#include "state/cell.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::providers {

class VoiceService;

/// The holders a call service keeps current.
struct CallCells {
    state::Cell<std::optional<models::Friendship>> &incomingCall;
    state::Cell<std::optional<QString>> &activeCallFriendId;
    state::Cell<QSet<QString>> &friendsInCall;
};

/// One-to-one calls through the call columns of a friendship
/// ("call_status", "call_caller_id"). Ringing calls of the signed-in user's
/// friendships become the incoming call (see `followFriendships`).
class CallService final : public QObject {
    Q_OBJECT
public:
    CallService(supabase::SupabaseClient &client, core::ErrorZone &zone, VoiceService &voice, CallCells cells,
        std::chrono::milliseconds ringTimeout = std::chrono::seconds(30), QObject *parent = nullptr);
    ~CallService() override;

    /// Only without an active call: accepts the friend's ringing call, or
    /// joins the pair's room and rings the friend (`ring`) or marks the call
    /// active. Nothing without an accepted friendship of the pair.
    [[nodiscard]] QCoro::Task<> joinCall(
        QString ownId, QString friendId, QString ownAvatarPath, QString ownDisplayName, bool ring = true);
    /// Reads again the call status of the pending incoming calls; those no
    /// longer ringing (or unreadable) go, then the friends in a call are read again.
    [[nodiscard]] QCoro::Task<> refreshPendingCalls();
    /// Accepts a ringing incoming call.
    [[nodiscard]] QCoro::Task<> joinFromNotification(
        models::Friendship friendship, QString ownAvatarPath, QString ownDisplayName);
    /// Declines a ringing incoming call.
    [[nodiscard]] QCoro::Task<> dismissNotification(models::Friendship friendship);

    /// The signed-in user's friendships as loaded: ringing ones become
    /// pending incoming calls, and the friends in a call follow.
    void followFriendships(const std::optional<QString> &ownId, const QList<models::Friendship> &friendships);

    bool isRinging() const { return m_ringTimer.isActive(); }
    QList<models::Friendship> pendingCalls() const { return m_pending; }

private:
    [[nodiscard]] QCoro::Task<std::optional<models::Friendship>> acceptedFriendship(QString ownId, QString friendId);
    [[nodiscard]] QCoro::Task<> writeCallColumns(
        QString friendshipId, models::CallStatus status, std::optional<QString> callerId);
    [[nodiscard]] QCoro::Task<> endCall(QString roomName);
    [[nodiscard]] QCoro::Task<> ringTimedOut();
    [[nodiscard]] QCoro::Task<> readFriendsInCall();
    void publishIncoming();

    supabase::SupabaseClient &m_client;
    core::ErrorZone &m_zone;
    VoiceService &m_voice;
    CallCells m_cells;
    std::optional<QString> m_ownId;
    /// Incoming ringing calls, oldest first; the first is the incoming call.
    QList<models::Friendship> m_pending;
    /// The friendship of the call this user started or joined.
    std::optional<models::Friendship> m_active;
    QTimer m_ringTimer;
};

} // namespace quenli::providers
