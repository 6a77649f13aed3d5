#pragma once

#include "gateway/realtime/change.h"
#include "gateway/realtime/change_filter.h"
#include "gateway/request_auth.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace quenli::gateway::realtime {

/// One postgres_changes entry of a join: what it listens to and the id the
/// join reply gave it.
struct ChangeBinding {
    qint64 id = 0;
    QString event; // "*", "INSERT", "UPDATE" or "DELETE"
    QString schema;
    QString table; // empty: every published table of the schema
    ChangeFilter filter;
    /// Equal for bindings that accept the same changes: the event, schema,
    /// table and filter as given.
    QByteArray signature;
    size_t signatureHash = 0; // of signature, with the process's seed

    /// Whether `change` is for this binding. Inserts are tested on the new
    /// row, deletes on the old row's replica identity, updates on either.
    bool accepts(const Change &change) const;
    /// Whether the binding listens to the change's event and table, whatever
    /// its filter.
    bool listensTo(const Change &change) const;

    /// The id of an entry: equal parameters give equal ids.
    static qint64 idFor(const QString &event, const QString &schema, const QString &table, const QString &filter);
};

/// One joined topic of a socket.
struct Channel {
    QString topic; // "realtime:<name>"
    QString name; // without "realtime:"
    QString joinRef;
    Caller caller; // whose rights the channel's events follow; set with follow()
    /// Equal for subscribers whose rights are equal: the role and the claims
    /// but for when the token was issued or ends, which no policy reads.
    QByteArray rightsKey;
    size_t rightsHash = 0; // of rightsKey, with the process's seed
    QByteArray claimsJson; // the caller's claims, as the visibility checks take them
    QString signedInAs; // the claims' sub when their role is "authenticated" and it is a string; null otherwise
    qint64 expiresAt = 0; // the token's "exp", seconds since the epoch
    bool isPrivate = false;
    bool broadcastSelf = false;
    bool broadcastAck = false;
    bool joined = false; // in its socket's channels, until it leaves them
    std::optional<bool> mayWrite; // decided on the first broadcast sent
    QList<ChangeBinding> bindings;

    /// Follows `next`'s rights from now on.
    void follow(const Caller &next);
};

} // namespace quenli::gateway::realtime
