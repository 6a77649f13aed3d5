/*
 * Keeps one backend alive while a callback runs and lends it to tests through a file-level
 * pointer. runWithBackend() owns the object and clears the pointer before returning, so backend()
 * may only be called from inside that callback.
 */
#include "support/backend_main.h"

#include <QUuid>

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

QString unique(const QString &stem)
{
    return stem + QLatin1Char('_') + QUuid::createUuid().toString(QUuid::Id128).left(10);
}

int runWithBackend(const std::function<int()> &tests)
{
    return runWithBackend(LocalBackend::Options {}, tests);
}

int runWithBackend(LocalBackend::Options options, const std::function<int()> &tests)
{
    auto started = std::make_unique<LocalBackend>(options);
    if (!started->isRunning()) {
        std::fprintf(stderr, "The local backend did not start: %s\n", qPrintable(started->errorString()));
        return 1;
    }
    g_backend = started.get();
    // The test library ends the process on an escaped exception; the backend
    // must not outlive it.
    std::set_terminate([] {
        // abort() runs no destructors, so the unique_ptr in runWithBackend() would not get to stop
        // the backend.
        delete g_backend;
        std::abort();
    });
    const int status = tests();
    std::set_terminate(nullptr);
    g_backend = nullptr;
    return status;
}

} // namespace quenli::testing
