#pragma once

#include "gateway/realtime/table_catalog.h"

#include <QJsonObject>
#include <QString>

namespace quenli::gateway::realtime {

/// One captured row change, as read back from the outbox.
struct Change {
    qint64 id = 0; // the outbox row's
    TablePtr table;
    QString type; // INSERT, UPDATE or DELETE
    QJsonObject record; // the new row (INSERT, UPDATE)
    QJsonObject oldRecord; // the old row cut to the replica identity (UPDATE, DELETE)
    QJsonObject oldValues; // the whole old row of an update, for masked tables only
    QString commitTimestamp; // UTC with milliseconds and "Z"
};

} // namespace quenli::gateway::realtime
