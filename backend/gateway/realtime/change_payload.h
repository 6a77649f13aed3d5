#pragma once

#include "gateway/realtime/change.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

namespace quenli::gateway::realtime {

/// The "data" of a postgres_changes push for a subscriber who may read
/// `readable`: only those columns, errors in place of a record the
/// subscriber may not have, and a change past `maxBytes` cut to its short
/// values.
QJsonObject changeData(const Change &change, const QSet<QString> &readable, qint64 maxBytes);

/// Whether a subscriber who may read `readable` can read the primary key.
bool keyReadable(const TableInfo &table, const QSet<QString> &readable);

} // namespace quenli::gateway::realtime
