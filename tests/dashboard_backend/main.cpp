#include "backend_session.h"
#include "support/test_main.h"
#include "tst_dashboard_backend.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace quenli::testing {
namespace {
LocalBackend *g_backend = nullptr;
}

LocalBackend &backend()
{
    return *g_backend;
}

} // namespace quenli::testing

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    auto backend = std::make_unique<quenli::testing::LocalBackend>();
    if (!backend->isRunning()) {
        std::fprintf(stderr, "The local backend did not start: %s\n", qPrintable(backend->errorString()));
        return 1;
    }
    quenli::testing::g_backend = backend.get();
    // The test library ends the process on an escaped exception; the backend
    // must not outlive it.
    static quenli::testing::LocalBackend *running = backend.get();
    std::set_terminate([] {
        delete running;
        std::abort();
    });
    const int status = quenli::testing::runTestClasses<TestDashboardBackend>(argc, argv);
    std::set_terminate(nullptr);
    running = nullptr;
    return status;
}
