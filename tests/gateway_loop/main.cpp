#include "gateway/epoll_event_dispatcher.h"
#include "support/test_main.h"
#include "tst_epoll_event_dispatcher.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    // The main thread's loop runs on it, as the gateway's does.
    QCoreApplication::setEventDispatcher(new quenli::gateway::EpollEventDispatcher);
    QCoreApplication app(argc, argv);
    return quenli::testing::runTestClasses<TestEpollEventDispatcher>(argc, argv);
}
