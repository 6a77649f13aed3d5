#pragma once

#include "core/error_zone.h"
#include "gateway/context.h"

namespace quenli::gateway::realtime {

class ChannelAccess;
class RealtimeHub;
class TableCatalog;
class VisibilityCheck;

/// Bounds that keep one client from growing the gateway without limit.
struct RealtimeLimits {
    int idleTimeoutMs = 60'000; // no frame for this long ends the socket
    qint64 maxQueuedBytes = 16 * 1024 * 1024; // unsent output beyond this drops the client
    qint64 maxMessageBytes = 5 * 1024 * 1024; // the largest frame a client may send
    int maxChannels = 100; // per socket
    int maxBindings = 100; // postgres_changes entries per join
    qint64 maxChangeBytes = 1024 * 1024; // a larger change arrives cut, flagged "Payload Too Large"
};

/// What the live feed's parts share. Outlives every socket.
struct RealtimeContext {
    const Context &gateway;
    TableCatalog &catalog;
    ChannelAccess &access;
    RealtimeHub &hub;
    VisibilityCheck &visibility;
    core::ErrorZone &zone;
    RealtimeLimits limits;
};

} // namespace quenli::gateway::realtime
