/*
 * Throws an exception out of a timer callback and checks that it reaches the handler set on the
 * running application.
 */
#include "tst_host_application.h"

#include "host_application.h"

#include "core/errors.h"
#include "support/coro_test.h"

#include <QTest>
#include <QTimer>

void TestHostApplication::eventHandlerExceptionReachesModule()
{
    auto *app = static_cast<quenli::host::HostApplication *>(QCoreApplication::instance());
    QStringList seen;
    std::function<void(std::exception_ptr)> handler
        = [&](std::exception_ptr e) { seen.append(quenli::core::describeException(e)); };
    app->setUnhandledHandler(&handler);

    QTimer::singleShot(0, [] { throw quenli::core::PlainError(QStringLiteral("from a timer")); });
    bool later = false;
    // Fires after the throwing timer, so it also shows that the event loop outlived the exception.
    QTimer::singleShot(20, [&] { later = true; });
    QVERIFY(quenli::testing::waitUntil([&] { return later; }));
    // Comes before the comparison: QCOMPARE returns on failure, and the application would keep a
    // pointer to a dead local.
    app->setUnhandledHandler(nullptr);
    QCOMPARE(seen, QStringList { QStringLiteral("Exception: from a timer") });
}
