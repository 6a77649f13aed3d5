#include "providers/call_service.h"

#include "core/error_zone.h"
#include "core/json_row.h"
#include "core/logging.h"
#include "providers/voice_service.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>
#include <QJsonObject>

namespace quenli::providers {

using models::CallStatus;
using models::Friendship;
using models::FriendshipStatus;

namespace {
const QString kFriendships = QStringLiteral("friendships");
const QString kId = QStringLiteral("id");
const QString kRequesterId = QStringLiteral("requester_id");
const QString kAddresseeId = QStringLiteral("addressee_id");
const QString kCallStatus = QStringLiteral("call_status");
const QString kCallCallerId = QStringLiteral("call_caller_id");

QJsonObject callColumns(CallStatus status, std::optional<QString> callerId)
{
    QJsonObject values;
    values.insert(kCallStatus, models::storedName(status));
    values.insert(kCallCallerId, callerId ? QJsonValue(*callerId) : QJsonValue(QJsonValue::Null));
    return values;
}

bool isRingingFrom(const Friendship &friendship, const QString &callerId)
{
    return friendship.callStatus == CallStatus::Ringing && friendship.callCallerId == callerId;
}
} // namespace

CallService::CallService(supabase::SupabaseClient &client, core::ErrorZone &zone, VoiceService &voice, CallCells cells,
    std::chrono::milliseconds ringTimeout, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_zone(zone)
    , m_voice(voice)
    , m_cells(cells)
{
    m_ringTimer.setSingleShot(true);
    m_ringTimer.setInterval(ringTimeout);
    connect(&m_ringTimer, &QTimer::timeout, this, [this] {
        m_cells.ringing.set(false);
        core::detach(m_zone, ringTimedOut());
    });
}

CallService::~CallService() = default;

QCoro::Task<std::optional<Friendship>> CallService::acceptedFriendship(QString ownId, QString friendId)
{
    // The pair's two users can only be requester and addressee the one way or the other.
    const QStringList pair { ownId, friendId };
    auto query = m_client.from(kFriendships);
    query.select()
        .in(kRequesterId, pair)
        .in(kAddresseeId, pair)
        .eq(QStringLiteral("status"), models::storedName(FriendshipStatus::Accepted));
    const std::optional<QJsonObject> row = co_await query.maybeSingle();
    if (!row)
        co_return std::nullopt;
    co_return Friendship::fromJson(*row);
}

QCoro::Task<> CallService::writeCallColumns(QString friendshipId, CallStatus status, std::optional<QString> callerId)
{
    auto query = m_client.from(kFriendships);
    query.update(callColumns(status, std::move(callerId))).eq(kId, friendshipId);
    co_await query.execute();
}

QCoro::Task<> CallService::joinCall(
    QString ownId, QString friendId, QString ownAvatarPath, QString ownDisplayName, bool ring)
{
    if (m_cells.activeCallFriendId.read())
        co_return;
    QPointer<CallService> guard(this);
    const std::optional<Friendship> friendship = co_await acceptedFriendship(ownId, friendId);
    if (!guard || !friendship || m_cells.activeCallFriendId.read())
        co_return;
    if (isRingingFrom(*friendship, friendId)) {
        co_await joinFromNotification(*friendship, ownAvatarPath, ownDisplayName);
        co_return;
    }
    m_ownId = ownId;
    co_await m_voice.join(Friendship::roomNameForPair(ownId, friendId), ownId, ownAvatarPath, ownDisplayName);
    if (!guard)
        co_return;
    m_voice.setCallKitId(friendship->id);
    m_active = *friendship;
    m_cells.activeCallFriendId.set(friendId);
    if (ring) {
        setRinging(true);
        co_await writeCallColumns(friendship->id, CallStatus::Ringing, ownId);
    } else {
        co_await writeCallColumns(friendship->id, CallStatus::Active, std::nullopt);
    }
}

QCoro::Task<> CallService::joinFromNotification(Friendship friendship, QString ownAvatarPath, QString ownDisplayName)
{
    if (!m_ownId)
        co_return;
    const QString ownId = *m_ownId;
    m_pending.removeIf([&](const Friendship &entry) { return entry.id == friendship.id; });
    publishIncoming();
    QPointer<CallService> guard(this);
    co_await m_voice.join(
        Friendship::roomNameForPair(ownId, friendship.friendId(ownId)), ownId, ownAvatarPath, ownDisplayName);
    if (!guard)
        co_return;
    m_voice.setCallKitId(friendship.id);
    m_active = friendship;
    m_cells.activeCallFriendId.set(friendship.friendId(ownId));
    QJsonObject values;
    values.insert(kCallStatus, models::storedName(CallStatus::Active));
    auto query = m_client.from(kFriendships);
    query.update(values).eq(kId, friendship.id);
    co_await query.execute();
}

QCoro::Task<> CallService::dismissNotification(Friendship friendship)
{
    m_pending.removeIf([&](const Friendship &entry) { return entry.id == friendship.id; });
    publishIncoming();
    co_await writeCallColumns(friendship.id, CallStatus::Idle, std::nullopt);
}

QCoro::Task<> CallService::endCall()
{
    setRinging(false);
    const std::optional<Friendship> active = std::exchange(m_active, std::nullopt);
    m_cells.activeCallFriendId.set(std::nullopt);
    QPointer<CallService> guard(this);
    std::exception_ptr failure;
    if (active) {
        try {
            co_await writeCallColumns(active->id, CallStatus::Idle, std::nullopt);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!guard)
            co_return;
    }
    co_await m_voice.leave();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> CallService::ringTimedOut()
{
    // Nobody answered: the call ends as if this user hung up.
    if (m_active)
        co_await endCall();
}

QCoro::Task<> CallService::refreshPendingCalls()
{
    if (m_pending.isEmpty()) {
        co_await readFriendsInCall();
        co_return;
    }
    QPointer<CallService> guard(this);
    const QList<Friendship> pending = m_pending;
    QSet<QString> stillRinging;
    for (const Friendship &call : pending) {
        bool ringing = false;
        try {
            auto query = m_client.from(kFriendships);
            query.select(kCallStatus).eq(kId, call.id);
            const std::optional<QJsonObject> row = co_await query.maybeSingle();
            ringing = row && models::callStatusFromStored(row->value(kCallStatus)) == CallStatus::Ringing;
        } catch (const std::exception &error) {
            qCDebug(core::lcServices).noquote() << "CallService: a pending call could not be read:" << error.what();
        }
        if (!guard)
            co_return;
        if (ringing)
            stillRinging.insert(call.id);
    }
    const qsizetype before = m_pending.size();
    m_pending.removeIf(
        [&](const Friendship &entry) { return pending.contains(entry) && !stillRinging.contains(entry.id); });
    if (m_pending.size() != before)
        publishIncoming();
    co_await readFriendsInCall();
}

QCoro::Task<> CallService::readFriendsInCall()
{
    if (!m_ownId)
        co_return;
    const QString ownId = *m_ownId;
    QPointer<CallService> guard(this);
    auto query = m_client.from(kFriendships);
    query.select()
        .or_({ supabase::Condition::eq(kRequesterId, ownId), supabase::Condition::eq(kAddresseeId, ownId) })
        .neq(kCallStatus, models::storedName(CallStatus::Idle));
    const QJsonArray rows = co_await query.execute();
    if (!guard || m_ownId != ownId)
        co_return;
    QSet<QString> friends;
    for (const QJsonValue &row : rows)
        friends.insert(Friendship::fromJson(row.toObject()).friendId(ownId));
    m_cells.friendsInCall.set(friends);
}

void CallService::followFriendships(const std::optional<QString> &ownId, const QList<Friendship> &friendships)
{
    if (m_ownId != ownId)
        m_pending.clear();
    m_ownId = ownId;
    QSet<QString> inCall;
    QList<Friendship> ringing;
    if (ownId) {
        for (const Friendship &friendship : friendships) {
            if (friendship.status != FriendshipStatus::Accepted)
                continue;
            if (friendship.callStatus != CallStatus::Idle)
                inCall.insert(friendship.friendId(*ownId));
            if (isRingingFrom(friendship, friendship.friendId(*ownId)))
                ringing.append(friendship);
            // The friend answered the call this user rings.
            if (m_active && m_active->id == friendship.id && friendship.callStatus == CallStatus::Active)
                setRinging(false);
        }
    }
    // Calls already pending keep their place; new ones queue behind them.
    QList<Friendship> next;
    for (const Friendship &call : std::as_const(m_pending)) {
        for (const Friendship &entry : std::as_const(ringing)) {
            if (entry.id == call.id)
                next.append(entry);
        }
    }
    for (const Friendship &entry : std::as_const(ringing)) {
        const bool known
            = std::any_of(next.cbegin(), next.cend(), [&](const Friendship &f) { return f.id == entry.id; });
        if (!known)
            next.append(entry);
    }
    m_pending = next;
    publishIncoming();
    m_cells.friendsInCall.set(inCall);
}

void CallService::setRinging(bool ringing)
{
    if (ringing)
        m_ringTimer.start();
    else
        m_ringTimer.stop();
    m_cells.ringing.set(ringing);
}

void CallService::publishIncoming()
{
    if (m_pending.isEmpty())
        m_cells.incomingCall.set(std::nullopt);
    else
        m_cells.incomingCall.set(m_pending.first());
}

} // namespace quenli::providers
