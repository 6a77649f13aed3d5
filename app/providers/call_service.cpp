/*
 * Runs calls between two friends through the call columns of their friendship row, whose id also
 * serves as the call id. Outgoing calls and answers join the voice room first and then write the
 * row; the other side learns of it through the realtime channel, which ends in onFriendshipChange.
 * m_activeCallId, m_pending and m_ringing hold the local state, and the cells publish it.
 * Coroutines can outlive the service, so those that use members after a wait check a QPointer
 * first and look again at state that may have changed meanwhile.
 */
#include "providers/call_service.h"

#include "core/error_zone.h"
#include "core/logging.h"
#include "providers/call_kit_service.h"
#include "providers/voice_service.h"
#include "supabase/realtime_channel.h"
#include "supabase/realtime_client.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>

namespace quenli::providers {

using models::CallStatus;
using models::Friendship;
using supabase::Condition;

namespace {
const QString kFriendships = QStringLiteral("friendships");
const QString kId = QStringLiteral("id");
const QString kRequesterId = QStringLiteral("requester_id");
const QString kAddresseeId = QStringLiteral("addressee_id");
const QString kCallStatus = QStringLiteral("call_status");
const QString kCallCallerId = QStringLiteral("call_caller_id");
const QString kUnknown = QStringLiteral("Unknown");

QJsonObject callColumns(CallStatus status, const std::optional<QString> &callerId)
{
    QJsonObject values;
    values.insert(kCallStatus, models::storedName(status));
    // An explicit null clears the stored caller; leaving the key out would keep the old one in the
    // row.
    values.insert(kCallCallerId, callerId ? QJsonValue(*callerId) : QJsonValue(QJsonValue::Null));
    return values;
}

bool involves(const Friendship &friendship, const QString &userId)
{
    return friendship.requesterId == userId || friendship.addresseeId == userId;
}

/// Runs `task` for its effect only: its failure is logged, not reported.
QCoro::Task<> ignoringFailure(QCoro::Task<> task, const char *what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        qCDebug(core::lcServices).noquote() << "CallService:" << what << "failed:" << error.what();
    }
}
} // namespace

CallService::CallService(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(deps)
{
    // Fires once per ringing; startRinging arms it again.
    m_ringTimer.setSingleShot(true);
    m_ringTimer.setInterval(m_deps.ringTimeout);
    connect(&m_ringTimer, &QTimer::timeout, this, &CallService::ringTimedOut);
}

CallService::~CallService()
{
    dispose();
}

void CallService::subscribeToIncoming(const QString &userId)
{
    m_ownId = userId;
    if (m_channel)
        m_deps.client.realtime().removeChannel(m_channel);
    m_deps.callKit.setUp();
    m_deps.callKit.setUpEvents();
    // Every friendship row the user may read arrives here; the handler keeps the user's own.
    QPointer<CallService> guard(this);
    // A former channel has been removed above, so subscribing again does not deliver each change
    // twice. The handler holds a guarded pointer because the channel may still call it after the
    // service is gone.
    m_channel = m_deps.client.realtime().channel(QStringLiteral("friendship-calls-") + userId);
    m_channel->onPostgresChanges(
        supabase::ChangeEvent::Update, kFriendships, std::nullopt, [guard](const supabase::ChangePayload &change) {
            if (guard)
                guard->onFriendshipChange(change.record);
        });
    m_channel->subscribe();
    // The channel only reports changes from now on; this read supplies the friends who are already
    // in a call.
    core::detach(m_deps.zone, fetchActiveFriendCalls(userId));
}

bool CallService::isFollowing() const
{
    return m_channel && m_channel->isJoined();
}

void CallService::onFriendshipChange(const QJsonObject &record)
{
    if (record.isEmpty() || !m_ownId || m_disposed)
        return;
    Friendship friendship;
    try {
        friendship = Friendship::fromJson(record);
    } catch (const std::exception &error) {
        qCDebug(core::lcServices).noquote() << "CallService: an unreadable friendship change:" << error.what();
        return;
    }
    const QString ownId = *m_ownId;
    if (!involves(friendship, ownId))
        return;
    const QString friendId = friendship.friendId(ownId);
    // Ringing counts as being in a call too. The set is published only when membership changes, so
    // going from Ringing to Active publishes nothing.
    const bool inCall = friendship.callStatus != CallStatus::Idle;
    if (inCall != m_friendsInCall.contains(friendId)) {
        if (inCall)
            m_friendsInCall.insert(friendId);
        else
            m_friendsInCall.remove(friendId);
        m_deps.cells.friendsInCall.set(m_friendsInCall);
    }

    // An empty m_activeCallId matches no id, so without a call of one's own every change goes on
    // to the pending calls below.
    if (friendship.id == m_activeCallId) {
        if (friendship.callStatus == CallStatus::Idle) {
            // The friend hung up.
            m_deps.callKit.endCall(friendship.id);
            // Leaving runs on its own because this handler cannot wait; the local state is cleared
            // without waiting for it.
            core::detach(m_deps.zone, m_deps.voice.leave());
            cleanup();
        } else if (friendship.callStatus == CallStatus::Active && m_ringing) {
            // The friend answered or declined; either way the ringing is over.
            m_deps.callKit.endCall(friendship.id);
            // m_activeCallId stays set, so the user remains in the call and a later Idle still
            // ends it.
            stopRinging();
        }
        return;
    }

    const bool pending = std::any_of(
        m_pending.cbegin(), m_pending.cend(), [&](const Friendship &call) { return call.id == friendship.id; });
    // A pending call that stops ringing was cancelled, timed out, or was answered or declined,
    // possibly on another device of the user, so it is withdrawn here as well.
    if (pending && friendship.callStatus != CallStatus::Ringing) {
        removePending(friendship.id);
        clearIncoming();
        m_deps.callKit.endCall(friendship.id);
        return;
    }
    // A ringing row with the user's own id as caller is an outgoing call and must not show as
    // incoming. During an active call further callers are not added.
    if (friendship.callStatus == CallStatus::Ringing && friendship.callCallerId && *friendship.callCallerId != ownId
        && !m_activeCallId) {
        // Removing first keeps one entry per call and puts the newest last, where publishIncoming
        // looks: with A and B pending, a new change for A gives B, A and shows A.
        removePending(friendship.id);
        m_pending.append(friendship);
        publishIncoming();
        core::detach(m_deps.zone, reportIncoming(friendship.id, *friendship.callCallerId));
    }
}

QCoro::Task<> CallService::reportIncoming(QString callId, QString callerId)
{
    QPointer<CallService> guard(this);
    const QString name = co_await fetchUserName(callerId);
    if (guard && !m_disposed)
        m_deps.callKit.reportIncomingCall(callId, name);
}

QCoro::Task<QString> CallService::fetchUserName(QString userId)
{
    // A missing row, empty names and a failed read all end in the fallback name, so a call is
    // still reported when the name cannot be had.
    try {
        auto query = m_deps.client.from(QStringLiteral("users"));
        query.select(QStringLiteral("display_name, username")).eq(kId, userId);
        const std::optional<QJsonObject> row = co_await query.maybeSingle();
        if (!row)
            co_return kUnknown;
        for (const QLatin1String key : { QLatin1String("display_name"), QLatin1String("username") }) {
            const QString text = row->value(key).toString();
            if (!text.isEmpty())
                co_return text;
        }
    } catch (const std::exception &error) {
        qCDebug(core::lcServices).noquote() << "CallService: a caller's name could not be read:" << error.what();
    }
    co_return kUnknown;
}

QCoro::Task<std::optional<Friendship>> CallService::findFriendship(QString ownId, QString friendId)
{
    auto query = m_deps.client.from(kFriendships);
    // Either friend may have sent the request, so both directions are matched. Unlike the name
    // lookup, a failed read here passes on to the caller of joinCall.
    query.select()
        .eq(QStringLiteral("status"), models::storedName(models::FriendshipStatus::Accepted))
        .or_({ Condition::allOf({ Condition::eq(kRequesterId, ownId), Condition::eq(kAddresseeId, friendId) }),
            Condition::allOf({ Condition::eq(kRequesterId, friendId), Condition::eq(kAddresseeId, ownId) }) });
    const std::optional<QJsonObject> row = co_await query.maybeSingle();
    if (!row)
        co_return std::nullopt;
    co_return Friendship::fromJson(*row);
}

QCoro::Task<> CallService::fetchActiveFriendCalls(QString ownId)
{
    QPointer<CallService> guard(this);
    QJsonArray rows;
    try {
        auto query = m_deps.client.from(kFriendships);
        query.select()
            .neq(kCallStatus, models::storedName(CallStatus::Idle))
            .or_({ Condition::eq(kRequesterId, ownId), Condition::eq(kAddresseeId, ownId) });
        rows = co_await query.execute();
    } catch (const std::exception &error) {
        qCDebug(core::lcServices).noquote() << "CallService: the friends in a call could not be read:" << error.what();
        co_return;
    }
    // The signed-in user may have changed during the read; an answer for the former one is
    // dropped.
    if (!guard || m_ownId != ownId || m_disposed)
        co_return;
    QSet<QString> friends;
    for (const QJsonValue &row : std::as_const(rows)) {
        try {
            friends.insert(Friendship::fromJson(row.toObject()).friendId(ownId));
        } catch (const std::exception &) {
        }
    }
    // Replaces the set instead of adding to it, so friends whose call ended unnoticed drop out.
    // After a failed read the old set stays.
    m_friendsInCall = friends;
    m_deps.cells.friendsInCall.set(m_friendsInCall);
}

QCoro::Task<> CallService::writeCallColumns(QString friendshipId, CallStatus status, std::optional<QString> callerId)
{
    auto query = m_deps.client.from(kFriendships);
    query.update(callColumns(status, callerId)).eq(kId, friendshipId);
    co_await query.execute();
}

QCoro::Task<> CallService::joinCall(
    QString ownId, QString friendId, QString ownAvatarPath, QString ownDisplayName, bool ring)
{
    if (m_activeCallId || m_placing)
        co_return;
    m_ownId = ownId;
    QPointer<CallService> guard(this);
    std::optional<Friendship> friendship;
    {
        // Placing lives only for this block, so it is gone before joinFromNotification may run
        // below, which refuses to start while m_placing is set.
        const Placing placing(this);
        friendship = co_await findFriendship(ownId, friendId);
    }
    // Another call may have become active during the lookup, so the check from the start is
    // repeated. Without an accepted friendship the attempt ends silently.
    if (!guard || !friendship || m_activeCallId)
        co_return;
    if (friendship->callStatus == CallStatus::Ringing && friendship->callCallerId == friendId) {
        // The friend is calling already: answer that call instead of ringing back.
        co_await joinFromNotification(*friendship, ownAvatarPath, ownDisplayName);
        co_return;
    }

    // joinFromNotification names the pair as requester and addressee, here it is caller and
    // friend; both sides meet only while the name does not depend on that order.
    const QString room = Friendship::roomNameForPair(ownId, friendId);
    const QString callId = friendship->id;
    {
        const Placing placing(this);
        co_await m_deps.voice.join(room, ownId, ownAvatarPath, ownDisplayName);
    }
    if (!guard)
        co_return;
    if (m_deps.voice.channelId() != room || !m_deps.voice.isConnected()) {
        // Ringing the friend into a room the caller is not in would leave a call nobody can end.
        qCInfo(core::lcServices).noquote() << "CallService: the call room could not be joined; nobody is rung";
        co_return;
    }
    m_deps.voice.setCallKitId(callId);
    // Recorded before the next wait, so that changes to this row are handled as the active call
    // and a second joinCall is refused.
    record(friendId, callId);

    const QString name = co_await fetchUserName(friendId);
    // The user may have hung up during the name lookup; going on would set an ended call ringing
    // again.
    if (!guard || m_activeCallId != callId)
        co_return;
    m_deps.callKit.reportOutgoingCall(callId, name);
    if (ring) {
        // The timer starts only after the write has succeeded, so a failed write leaves no ringing
        // state behind.
        co_await writeCallColumns(callId, CallStatus::Ringing, ownId);
        if (guard && m_activeCallId == callId)
            startRinging();
    } else {
        // Without ringing the row goes straight to Active with no caller: the friend sees the user
        // in a call but gets no incoming one.
        co_await writeCallColumns(callId, CallStatus::Active, std::nullopt);
    }
}

QCoro::Task<> CallService::joinFromNotification(Friendship friendship, QString ownAvatarPath, QString ownDisplayName)
{
    if (m_activeCallId || m_placing)
        co_return;
    m_ringTimer.stop();
    removePending(friendship.id);
    clearIncoming();
    // Without a known user, the own side is the one that is not calling: with requester "a",
    // addressee "b" and caller "a", the user is "b".
    if (!m_ownId) {
        const bool callerIsRequester = friendship.callCallerId == friendship.requesterId;
        m_ownId = callerIsRequester ? friendship.addresseeId : friendship.requesterId;
    }
    const QString ownId = *m_ownId;
    const QString friendId = friendship.friendId(ownId);
    const QString room = Friendship::roomNameForPair(friendship.requesterId, friendship.addresseeId);
    const QString callId = friendship.id;
    QPointer<CallService> guard(this);
    {
        const Placing placing(this);
        co_await m_deps.voice.join(room, ownId, ownAvatarPath, ownDisplayName);
    }
    if (!guard)
        co_return;
    const bool connected = m_deps.voice.channelId() == room && m_deps.voice.isConnected();
    if (connected)
        m_deps.voice.setCallKitId(callId);
    m_deps.callKit.endCall(callId);
    // Written also when the room could not be joined: the caller stops ringing as after a decline.
    co_await writeCallColumns(callId, CallStatus::Active, std::nullopt);
    // Only a joined room becomes the active call, and not if another call was recorded while the
    // row was being written.
    if (!guard || !connected || m_activeCallId)
        co_return;
    record(friendId, callId);
}

QCoro::Task<> CallService::dismissNotification(Friendship friendship)
{
    removePending(friendship.id);
    clearIncoming();
    m_deps.callKit.endCall(friendship.id);
    // Active rather than Idle declines: the caller's service then just stops ringing, whereas Idle
    // would make it leave the room.
    co_await writeCallColumns(friendship.id, CallStatus::Active, std::nullopt);
}

QCoro::Task<> CallService::endCall()
{
    m_ringTimer.stop();
    QPointer<CallService> guard(this);
    // A failed write is held back until the room is left and the state cleared, then thrown again,
    // so the user can always get past this step of hanging up.
    std::exception_ptr failure;
    if (m_activeCallId) {
        const QString callId = *m_activeCallId;
        m_deps.callKit.endCall(callId);
        try {
            co_await writeCallColumns(callId, CallStatus::Idle, std::nullopt);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!guard)
            co_return;
    }
    co_await m_deps.voice.leave();
    if (!guard)
        co_return;
    cleanup();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> CallService::ringFriend()
{
    if (!m_ownId || !m_activeCallId)
        co_return;
    const QString callId = *m_activeCallId;
    QPointer<CallService> guard(this);
    co_await writeCallColumns(callId, CallStatus::Ringing, *m_ownId);
    // Hanging up during the write must not start the timer for a call that is over.
    if (guard && m_activeCallId == callId)
        startRinging();
}

void CallService::ringTimedOut()
{
    if (!m_ringing || !m_activeCallId)
        return;
    // The caller stays in the room; only the ringing ends.
    core::detach(m_deps.zone,
        ignoringFailure(
            writeCallColumns(*m_activeCallId, CallStatus::Active, std::nullopt), "the ring time-out's write"));
    // Runs without waiting for the write, so the ringing ends locally even if the row cannot be
    // updated.
    stopRinging();
}

QCoro::Task<> CallService::refreshPendingCalls()
{
    if (m_pending.isEmpty())
        co_return;
    QPointer<CallService> guard(this);
    // Works on a copy, because realtime changes can alter m_pending while the reads below are
    // waiting.
    const QList<Friendship> pending = m_pending;
    QStringList dropped;
    for (const Friendship &call : pending) {
        bool ringing = false;
        try {
            auto query = m_deps.client.from(kFriendships);
            query.select(kCallStatus).eq(kId, call.id);
            const std::optional<QJsonObject> row = co_await query.maybeSingle();
            // A missing row counts as no longer ringing, and so does a failed read, since the flag
            // starts out false; both drop the call.
            ringing = row && models::callStatusFromStored(row->value(kCallStatus)) == CallStatus::Ringing;
        } catch (const std::exception &error) {
            qCDebug(core::lcServices).noquote() << "CallService: a pending call could not be read:" << error.what();
        }
        if (!guard)
            co_return;
        if (!ringing)
            dropped.append(call.id);
    }
    for (const QString &id : std::as_const(dropped)) {
        removePending(id);
        m_deps.callKit.endCall(id);
    }
    if (!dropped.isEmpty())
        clearIncoming();
    if (m_ownId)
        co_await fetchActiveFriendCalls(*m_ownId);
}

void CallService::dispose()
{
    // The destructor calls this again after an explicit dispose, so a second run has to end here.
    if (m_disposed)
        return;
    // Its streams end here: nothing it still has (a pending call, the
    // in-call set) reaches the holders, which the next service fills.
    m_disposed = true;
    m_ringTimer.stop();
    m_ringing = false;
    m_activeCallId.reset();
    m_pending.clear();
    m_friendsInCall.clear();
    if (m_channel)
        m_deps.client.realtime().removeChannel(m_channel);
    m_channel = nullptr;
}

void CallService::record(const QString &friendId, const QString &callId)
{
    if (m_disposed)
        return;
    // Set before publishIncoming, which hides pending calls as long as a call is active.
    m_activeCallId = callId;
    m_deps.cells.activeCallFriendId.set(friendId);
    publishIncoming();
}

void CallService::startRinging()
{
    if (m_disposed)
        return;
    // Starting a running timer restarts it, so ringing the friend again gets the full time-out.
    m_ringTimer.start();
    m_ringing = true;
    m_deps.cells.ringing.set(true);
}

void CallService::stopRinging()
{
    m_ringTimer.stop();
    m_ringing = false;
    if (!m_disposed)
        m_deps.cells.ringing.set(false);
}

void CallService::removePending(const QString &friendshipId)
{
    m_pending.removeIf([&](const Friendship &call) { return call.id == friendshipId; });
}

void CallService::publishIncoming()
{
    if (m_disposed)
        return;
    // The latest pending call is the one shown; earlier ones wait in the list.
    if (m_pending.isEmpty() || m_activeCallId)
        m_deps.cells.incomingCall.set(std::nullopt);
    else
        m_deps.cells.incomingCall.set(m_pending.last());
}

void CallService::clearIncoming()
{
    // Empties the cell without consulting m_pending; calls still in the list show again at the
    // next publishIncoming.
    if (!m_disposed)
        m_deps.cells.incomingCall.set(std::nullopt);
}

void CallService::cleanup()
{
    stopRinging();
    // Reset before publishIncoming below, so that a call left pending from before this one can
    // show again.
    m_activeCallId.reset();
    if (m_disposed)
        return;
    m_deps.cells.activeCallFriendId.set(std::nullopt);
    publishIncoming();
}

} // namespace quenli::providers
