#include "message_backend.h"
#include "support/test_main.h"
#include "tst_message_service.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    auto backend = std::make_unique<quenli::testing::LocalBackend>();
    if (!backend->isRunning()) {
        std::fprintf(stderr, "The local backend did not start: %s\n", qPrintable(backend->errorString()));
        return 1;
    }
    quenli::testing::setBackend(backend.get());
    auto service = std::make_unique<quenli::testing::BackendSession>(backend->serviceKey());
    quenli::testing::setPrivileged(service.get());
    // The test library ends the process on an escaped exception; the backend
    // must not outlive it.
    static quenli::testing::LocalBackend *running = backend.get();
    std::set_terminate([] {
        delete running;
        std::abort();
    });
    const int status = quenli::testing::runTestClasses<TestMessageService>(argc, argv);
    std::set_terminate(nullptr);
    running = nullptr;
    quenli::testing::setPrivileged(nullptr);
    service.reset();
    return status;
}
