/*
 * Runs the sign-in tests against one local backend that starts before them and is shared through a
 * file-level pointer. `backend()` dereferences that pointer unchecked, so `main` sets it before
 * any test runs, and returns 1 if the backend is not running.
 */
#include "backend_fixture.h"
#include "support/test_main.h"
#include "tst_sign_in_backend.h"

#include <QCoreApplication>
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

// Ten hex digits of a fresh UUID follow the stem, for example `user_3f2a91c07b`, so names from
// repeated calls do not collide.
QString unique(const QString &stem)
{
    return stem + QLatin1Char('_') + QUuid::createUuid().toString(QUuid::Id128).left(10);
}

} // namespace quenli::testing

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    auto backend = std::make_unique<quenli::testing::LocalBackend>();
    if (!backend->isRunning()) {
        std::fprintf(stderr, "The local backend did not start: %s\n", qPrintable(backend->errorString()));
        return 1;
    }
    quenli::testing::g_backend = backend.get();
    // The test library ends the process on an escaped exception; the backend
    // must not outlive it.
    static quenli::testing::LocalBackend *running = backend.get();
    // A terminate handler is a plain function pointer, so the lambda cannot capture and reaches
    // the backend through the static `running`.
    std::set_terminate([] {
        delete running;
        std::abort();
    });
    const int status = quenli::testing::runTestClasses<TestSignInBackend>(argc, argv);
    // From here the `unique_ptr` alone deletes the backend; a handler left in place could delete
    // it a second time.
    std::set_terminate(nullptr);
    running = nullptr;
    return status;
}
