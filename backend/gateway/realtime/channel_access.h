#pragma once

#include "gateway/db/db_pool.h"
#include "gateway/request_auth.h"

#include <QCoroTask>

#include <QString>

namespace quenli::gateway::realtime {

/// Who may read and send on a channel. A private channel names its server
/// right after the first ':' ("panel:<server>:<extension>") and admits that
/// server's members; "panel:" topics take broadcasts from the service role
/// alone, private or not, since their messages steer the extension panels.
class ChannelAccess {
public:
    explicit ChannelAccess(db::DbPool &pool);

    /// Whether `caller` may join the private channel `name`.
    [[nodiscard]] QCoro::Task<bool> mayRead(Caller caller, QString name);

    /// Whether `caller` may broadcast on `name`.
    [[nodiscard]] QCoro::Task<bool> mayWrite(Caller caller, QString name, bool isPrivate);

    /// The server a topic names, or a null string.
    static QString serverOf(const QString &name);

private:
    db::DbPool &m_pool;
};

} // namespace quenli::gateway::realtime
