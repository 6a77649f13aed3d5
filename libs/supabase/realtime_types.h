#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quenli::supabase {

/// The table change a subscription listens to: "INSERT", "UPDATE", "DELETE" or "*".
enum class ChangeEvent { Insert, Update, Delete, All };

enum class FilterOp { Eq, Neq, Lt, Lte, Gt, Gte, In };

/// One row filter of a table-change subscription, on the wire "column=op.value".
/// For In the value is the parenthesised list, e.g. "(a,b,c)".
struct ChangeFilter {
    QString column;
    FilterOp op = FilterOp::Eq;
    QString value;

    QString toWire() const;
    bool operator==(const ChangeFilter &) const = default;
};

/// One table change delivered to a subscription.
struct ChangePayload {
    QString schema;
    QString table;
    ChangeEvent type = ChangeEvent::Insert;
    QString commitTimestamp;
    /// The new row (INSERT, UPDATE); empty for DELETE.
    QJsonObject record;
    /// The old row (UPDATE, DELETE); only its key columns on tables with row security.
    QJsonObject oldRecord;
};

enum class ChannelStatus { Subscribed, ChannelError, TimedOut, Closed };

struct ChannelStatusEvent {
    ChannelStatus status = ChannelStatus::Subscribed;
    /// What went wrong, for ChannelError and TimedOut.
    QString error;
    /// Subscribed again after the channel had been lost (dropped socket,
    /// server-side close): events may have been missed, so the owner should
    /// catch up.
    bool rejoined = false;
};

struct ChannelOptions {
    /// Authorised by the backend's channel access rules.
    bool isPrivate = false;
    /// Own broadcasts come back to this channel.
    bool broadcastSelf = false;
    /// sendBroadcast waits for the server's acknowledgement.
    bool broadcastAck = false;
};

/// "INSERT", "UPDATE", "DELETE", "*".
QString changeEventName(ChangeEvent event);
/// The event of a wire name, case-insensitively.
std::optional<ChangeEvent> changeEventFromName(const QString &name);
/// "eq", "neq", ...
QString filterOpName(FilterOp op);

} // namespace quenli::supabase
