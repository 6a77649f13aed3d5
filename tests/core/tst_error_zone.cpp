#include "tst_error_zone.h"

#include "core/error_zone.h"
#include "core/errors.h"

#include "support/coro_test.h"

#include <QCoroTimer>
#include <QTest>

using namespace quenli::core;
using namespace std::chrono_literals;

namespace {

QCoro::Task<> failAfterTimer()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(5ms);
    co_await timer;
    throw PlainError(QStringLiteral("late failure"));
}

QCoro::Task<> failAtOnce()
{
    throw AuthError(QStringLiteral("expired"), 401);
    co_return;
}

} // namespace

void TestErrorZone::detachedTaskThrowingLaterReachesZone()
{
    QStringList seen;
    ErrorZone zone([&](std::exception_ptr e) { seen.append(describeException(e)); });
    detach(zone, failAfterTimer());
    QVERIFY(seen.isEmpty());

    bool loopAlive = false;
    QTimer::singleShot(30, [&] { loopAlive = true; });
    QVERIFY(quenli::testing::waitUntil([&] { return loopAlive; }));
    QCOMPARE(seen, QStringList { QStringLiteral("Exception: late failure") });
}

void TestErrorZone::detachedTaskThrowingAtOnceReachesZone()
{
    std::exception_ptr caught;
    ErrorZone zone([&](std::exception_ptr e) { caught = e; });
    detach(zone, failAtOnce());
    QVERIFY(caught);
    QVERIFY_THROWS_EXCEPTION(AuthError, std::rethrow_exception(caught));
}

void TestErrorZone::throwingHandlerIsContained()
{
    ErrorZone zone([](std::exception_ptr) { throw std::runtime_error("handler broke"); });
    zone.report(std::make_exception_ptr(PlainError(QStringLiteral("x"))));
    // Reaching this line is the test: report() is noexcept and contains the throw.
    QVERIFY(true);
}

void TestErrorZone::unhandledFormHasStack()
{
    const QString text = ErrorZone::formatUnhandled(std::make_exception_ptr(PlainError(QStringLiteral("boom"))));
    QVERIFY(text.startsWith(QStringLiteral("Unhandled error: Exception: boom\n")));
    QVERIFY(text.count(QLatin1Char('\n')) >= 2);

    const QString foreign = ErrorZone::formatUnhandled(std::make_exception_ptr(std::runtime_error("std")));
    QCOMPARE(foreign, QStringLiteral("Unhandled error: std\n(no stack trace)"));
}

void TestErrorZone::textForms_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << PlainError(QStringLiteral("User not found")).textForm() << "Exception: User not found";
    QTest::newRow("auth")
        << AuthError(QStringLiteral("Invalid login credentials"), 400, QStringLiteral("invalid_credentials")).textForm()
        << "AuthError: Invalid login credentials (status 400, code invalid_credentials)";
    QTest::newRow("rest") << PostgrestError(QStringLiteral("denied"), QStringLiteral("42501")).textForm()
                          << "PostgrestError: denied (code 42501)";
    QTest::newRow("storage") << StorageError(QStringLiteral("Object not found"), 404).textForm()
                             << "StorageError: Object not found (status 404)";
    QTest::newRow("function") << FunctionError(401, R"({"error":"Invalid credentials"})").textForm()
                              << "FunctionError: status 401, Invalid credentials";
    QTest::newRow("socket") << NetworkError(NetworkError::Kind::Socket, QStringLiteral("Connection refused")).textForm()
                            << "SocketError: Connection refused";
    QTest::newRow("timeout") << NetworkError(NetworkError::Kind::Timeout, QStringLiteral("timed out")).textForm()
                             << "TimeoutError: timed out";
    QTest::newRow("json") << JsonTypeError(QStringLiteral("id"), QStringLiteral("is missing")).textForm()
                          << "JsonTypeError: \"id\" is missing";
}

void TestErrorZone::textForms()
{
    QFETCH(QString, form);
    QFETCH(QString, expected);
    QCOMPARE(form, expected);
}
