#include "backend_fixture.h"
#include "support/test_main.h"
#include "tst_backend_auth.h"
#include "tst_backend_queries.h"
#include "tst_backend_storage.h"

#include <QCoreApplication>
#include <QUuid>

#include <cstdio>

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

} // namespace quenli::testing

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    quenli::testing::LocalBackend backend;
    if (!backend.isRunning()) {
        std::fprintf(stderr, "The local backend did not start: %s\n", qPrintable(backend.errorString()));
        return 1;
    }
    quenli::testing::g_backend = &backend;
    return quenli::testing::runTestClasses<TestBackendQueries, TestBackendAuth, TestBackendStorage>(argc, argv);
}
