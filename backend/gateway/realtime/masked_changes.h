#pragma once

#include "gateway/realtime/change.h"
#include "gateway/realtime/change_delivery.h"
#include "gateway/realtime/realtime_context.h"

#include <QCoroTask>

#include <QList>

namespace quenli::gateway::realtime {

class RealtimeSocket;

/// What an insert or update of a masked table sends: each subscriber gets the
/// row as masked for them, and their filters test that row, so what is hidden
/// from them neither reaches them nor chooses what does. A subscriber whose
/// view of the row did not change gets nothing.
[[nodiscard]] QCoro::Task<ChangeDelivery> prepareMaskedChange(
    RealtimeContext &context, QList<RealtimeSocket *> sockets, Change change);

} // namespace quenli::gateway::realtime
