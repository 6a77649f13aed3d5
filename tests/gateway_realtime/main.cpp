#include "gateway/epoll_event_dispatcher.h"
#include "support/local_backend.h"
#include "support/test_main.h"

#include "realtime_fixture.h"
#include "tst_broadcast.h"
#include "tst_change_filter.h"
#include "tst_postgres_changes.h"
#include "tst_realtime_limits.h"
#include "tst_realtime_protocol.h"
#include "tst_realtime_recovery.h"
#include "tst_wire_writers.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    // The gateway's main thread waits in epoll; so do these, which run it in process.
    QCoreApplication::setEventDispatcher(new quenli::gateway::EpollEventDispatcher);
    QCoreApplication app(argc, argv);
    int status = quenli::testing::runTestClasses<TestChangeFilter, TestWireWriters>(argc, argv);
    // One database for the classes that need one; each starts its own gateway.
    quenli::testing::LocalBackend backend(quenli::testing::LocalBackend::Options { false, true });
    quenli::testing::setSharedBackend(&backend);
    status |= quenli::testing::runTestClasses<TestRealtimeProtocol, TestPostgresChanges, TestBroadcast,
        TestRealtimeLimits, TestRealtimeRecovery>(argc, argv);
    quenli::testing::setSharedBackend(nullptr);
    return status;
}
