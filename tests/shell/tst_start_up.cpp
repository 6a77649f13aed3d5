/*
 * Drives start-up, error handling and quitting with fakes in place of the desktop. A test prepares
 * options, fakes or a backend on a ShellFixture and calls start(). It then reads fakes.log, which
 * keeps desktop calls as text in the order they were made, f.log, which keeps the log lines, and
 * the name of the page shown. Errors are mostly thrown from zero timers, so they surface through
 * the event loop and not in the test. An AuthError may end in the session's signOut, which
 * FakeSession counts.
 */
#include "tst_start_up.h"

#include "shell_fixture.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "host_window.h"
#include "module/backend_session.h"
#include "shell/desktop_integration.h"
#include "shell/session_control.h"
#include "supabase/secret_store.h"
#include "support/coro_test.h"
#include "support/fake_transport.h"
#include "support/window_input.h"
#include "ui/shell/router_holder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

using quenli::testing::ShellFixture;
using quenli::testing::waitUntil;

namespace {

// Signs out as the authentication service will: the route inputs change and
// the routes hear of it.
class FakeSession final : public quenli::shell::SessionControl {
public:
    // Keeps references, so the fixture and the flag must outlive the session's use. In
    // authErrorSignsOut the routes read the same flag, which is how a sign-out here reaches the
    // page.
    explicit FakeSession(ShellFixture &fixture, bool &authenticated)
        : m_fixture(fixture)
        , m_authenticated(authenticated)
    {
    }
    // The co_return makes this a coroutine, so the AuthError is carried by the task and surfaces
    // where it is awaited, not at the call.
    QCoro::Task<> signOut() override
    {
        // Counted before the throw, so that a failed attempt counts too; failedSignOutIsNotRetried
        // relies on it.
        ++signOuts;
        if (failWithAuthError)
            throw quenli::core::AuthError(u"Session not found"_qs, 403);
        // The flag changes before the routes are told, as they could otherwise read the old value
        // and stay on the dashboard.
        m_authenticated = false;
        m_fixture.runtime->routes()->sourcesChanged();
        co_return;
    }
    int signOuts = 0;
    // Makes signOut fail before it touches the flag or the routes, so the user stays signed in.
    bool failWithAuthError = false;

private:
    // The fixture is kept, not its routes: the tests build the session before start(), and the
    // routes are looked up only when a sign-out happens.
    ShellFixture &m_fixture;
    bool &m_authenticated;
};

// What a window holds when it is first shown.
class FirstShow final : public QObject {
public:
    // Has to be installed before the window can be shown, or the first Show event is missed.
    explicit FirstShow(QWidget *window) { window->installEventFilter(this); }

    // Latches on the first Show; hiding and showing again leaves the recorded values as they are.
    bool shown = false;
    QColor background;
    // Turns null if the widget is deleted later, so a field that was focused and then replaced
    // does not pass for the current one.
    QPointer<QWidget> focus;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter sees the event before the window does, so these values are what the window
        // holds as it appears.
        if (event->type() == QEvent::Show && !shown) {
            shown = true;
            background = QApplication::palette().color(QPalette::Window);
            // The window's own focusWidget() names the child that will receive keys even while the
            // window is not active yet, which QApplication::focusWidget() would not. The cast
            // holds because the filter is installed on a widget only.
            focus = static_cast<QWidget *>(watched)->focusWidget();
        }
        // The event is passed on, since the window still has to handle its own Show.
        return false;
    }
};

} // namespace

void TestStartUp::desktopSetUpInOrder()
{
    ShellFixture f;
    f.start();
    // Read straight after start(): with these fakes every step completes within that call.
    QVERIFY(f.runtime->startUpFinished());
    const QString icon = QStringLiteral("/opt/quenli/data/quenli_assets/assets/icon.ico");
    // The whole log is compared, so an added, missing or moved call fails. Size and position come
    // before window.show, so the window appears in its place; the content is set last, after the
    // tray and launch-at-login steps.
    const QStringList expected {
        u"window.setTitleBarHidden 1"_qs,
        u"window.setSize 1200x800"_qs,
        u"window.setPosition 360,120"_qs,
        u"window.setMinimumSize 800x600"_qs,
        u"window.setSkipTaskbar 0"_qs,
        u"window.setTitle Quenli"_qs,
        u"window.show"_qs,
        u"window.focus"_qs,
        u"window.setPreventClose 1"_qs,
        u"tray.setIcon "_qs + icon,
        u"tray.setMenu Open Quenli||Quit Quenli"_qs,
        u"launchAtLogin.setup Quenli /opt/quenli/quenli_app"_qs,
        u"window.setContent"_qs,
    };
    QCOMPARE(f.fakes.log.calls, expected);
    QCOMPARE(f.fakes.window.listeners.size(), 2); // the close handler and the title bar
    QVERIFY(f.fakes.tray.listeners.size() == 1);
    QCOMPARE(f.pageName(), u"page.login"_qs); // nobody is signed in yet
    QVERIFY(!f.runtime->platformUtils().isHdrDisplay());
}

void TestStartUp::windowFirstShowsTheSignInPageReadyForTyping()
{
    // A fresh profile on a light desktop: no stored theme, nobody signed in.
    QApplication::setPalette(QPalette());
    // A real window stands in for the recording fake, because focus and key presses need widgets.
    // It is declared before the fixture and so destroyed after it.
    quenli::host::HostWindow window;
    FirstShow first(&window);
    ShellFixture f;
    f.fakes.services.window = &window;
    f.useBackend(new quenli::testing::FakeTransport, new quenli::supabase::InMemorySecretStore);
    f.start();
    QVERIFY(waitUntil([&] { return window.isVisible() && f.pageName() == u"page.login"_qs; }));
    auto *identifier = f.find<QLineEdit>(u"login.identifier"_qs);
    QVERIFY(identifier);

    // Never a bare window in the desktop's colours, nor one whose keys reach no field.
    QCOMPARE(first.background.rgba(), 0xFF16121Cu);
    // Compares pointers: the field now on the page must be the very one that had the focus at the
    // first show.
    QCOMPARE(first.focus.data(), identifier);

    // Typed at once, with no click first.
    quenli::testing::WindowInput input(&window);
    input.type(u"alice"_qs);
    QCOMPARE(identifier->text(), u"alice"_qs);
}

void TestStartUp::windowLeftMaximisedIsReset()
{
    ShellFixture f;
    f.fakes.window.fullScreen = true;
    f.fakes.window.maximized = true;
    f.fakes.window.minimized = true;
    f.start();
    const QStringList calls = f.fakes.log.calls;
    const qsizetype hidden = calls.indexOf(u"window.setTitleBarHidden 1"_qs);
    // Takes the three calls right after the title bar is hidden. In a plain start setSize follows
    // there directly, so the resets have to come first, in this order, before the window is sized
    // and placed.
    QCOMPARE(calls.mid(hidden + 1, 3),
        (QStringList { u"window.setFullScreen 0"_qs, u"window.unmaximize"_qs, u"window.restore"_qs }));
}

void TestStartUp::registryStepsOnlyWhereThereIsARegistry_data()
{
    QTest::addColumn<bool>("registry");
    QTest::newRow("linux") << false;
    QTest::newRow("windows") << true;
}

void TestStartUp::registryStepsOnlyWhereThereIsARegistry()
{
    QFETCH(bool, registry);
    ShellFixture f;
    // The rows switch an option, not the platform the test runs on, so both can run anywhere.
    f.options.registryPlatform = registry;
    // Set for both rows. Without a registry no process runs, the 0x1 is not read and isHdrDisplay
    // stays false; with one, the output of the query turns it true.
    f.fakes.processes.nextResult.standardOutput
        = "HKEY_CURRENT_USER\\...\\VideoSettings\r\n    EnableHDRForDisplay_12345    REG_DWORD    0x1\r\n";
    f.start();
    QVERIFY(f.runtime->startUpFinished());
    const QStringList runs = f.fakes.log.calls.filter(u"process.run"_qs);
    if (!registry) {
        QVERIFY(runs.isEmpty());
        QVERIFY(!f.runtime->platformUtils().isHdrDisplay());
        // Leaves before runs.first(), which needs a list that is not empty.
        return;
    }
    QCOMPARE(runs,
        (QStringList { u"process.run reg add HKCU\\Software\\Microsoft\\Multimedia\\Audio /v UserDuckingPreference "
                       u"/t REG_DWORD /d 3 /f"_qs,
            u"process.run reg query HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\VideoSettings"_qs }));
    QVERIFY(f.runtime->platformUtils().isHdrDisplay());
    // Closing is handled only once the ducking step is done: the listener comes after it.
    QVERIFY(f.fakes.log.calls.indexOf(runs.first()) > f.fakes.log.calls.indexOf(u"window.setPreventClose 1"_qs));
}

void TestStartUp::failedStartEndsWithError_data()
{
    // Names the desktop call that is to fail, or is "backend" for a throw from backendSetUp. The
    // rows cover the first call of all, one made after the window is shown, and a step outside the
    // desktop calls.
    QTest::addColumn<QString>("failing");
    QTest::newRow("desktop set-up") << u"window.setTitleBarHidden"_qs;
    QTest::newRow("tray menu") << u"tray.setMenu"_qs;
    QTest::newRow("backend set-up") << u"backend"_qs;
}

void TestStartUp::failedStartEndsWithError()
{
    QFETCH(QString, failing);
    ShellFixture f;
    if (failing == u"backend"_qs) {
        // The co_return is not reached, but its presence makes the lambda a coroutine, so the
        // error travels in the task and not out of the call.
        f.options.backendSetUp = [](quenli::module::AppContext &) -> QCoro::Task<> {
            throw quenli::core::NetworkError(quenli::core::NetworkError::Kind::Socket, u"no route to host"_qs);
            co_return;
        };
    } else {
        f.fakes.log.failOn = failing;
    }
    f.start();
    // A failed start counts as finished too. What tells it from a good one is the exit code, the
    // missing content and the null root().
    QVERIFY(f.runtime->startUpFinished());
    QVERIFY2(!f.log.lineStartingWith(u"Unhandled error: "_qs).isEmpty(), qPrintable(f.log.lines().join(u'\n')));
    QVERIFY(f.fakes.log.contains(u"process.exit 1"_qs));
    QVERIFY(!f.fakes.log.contains(u"window.setContent"_qs));
    QVERIFY(!f.runtime->root());
}

void TestStartUp::missingTrayIsNoFailure()
{
    ShellFixture f;
    f.fakes.tray.available = false;
    f.start();
    // Having a root shows that start-up went on past the tray to the content.
    QVERIFY(f.runtime->root());
    QVERIFY(!f.fakes.log.contains(u"process.exit 1"_qs));
    QVERIFY(f.log.contains(u"No system tray"_qs));
    // Hiding would leave the window unreachable: closing minimises it instead.
    f.fakes.window.emitEvent([](quenli::platform::WindowListener *l) { l->onClose(); });
    QVERIFY(f.fakes.log.contains(u"window.minimize"_qs));
    QVERIFY(!f.fakes.log.contains(u"window.hide"_qs));
}

void TestStartUp::timerThrowIsLoggedAndUiKeepsWorking()
{
    ShellFixture f;
    f.start();
    // Thrown inside an event handler, so nothing in this test is on the stack to catch it.
    QTimer::singleShot(0, [] { throw quenli::core::PlainError(u"boom"_qs); });
    QVERIFY(waitUntil([&] { return !f.log.lineStartingWith(u"Unhandled error: "_qs).isEmpty(); }));
    // The entry spans several lines: the error first, then the stack trace. The size is checked
    // before parts[1] is read, and the text used for an absent trace does not pass.
    const QStringList parts = f.log.lineStartingWith(u"Unhandled error: "_qs).split(u'\n');
    QCOMPARE(parts.first(), u"Unhandled error: Exception: boom"_qs);
    QVERIFY(parts.size() > 1);
    QVERIFY(!parts[1].isEmpty() && parts[1] != u"(no stack trace)"_qs);

    // A detached task's failure takes the same road.
    quenli::core::detach(f.runtime->context().errorZone(), []() -> QCoro::Task<> {
        throw quenli::core::PlainError(u"later"_qs);
        co_return;
    }());
    // No wait is needed: the task throws before it ever suspends, so the failure is logged by the
    // time detach returns.
    QVERIFY(f.log.contains(u"Unhandled error: Exception: later"_qs));

    auto *maximize = f.find<QAbstractButton>(u"titleBar.maximize"_qs);
    QVERIFY(maximize);
    // Clicked after both errors, to show that widgets still answer and reach the window.
    maximize->click();
    QVERIFY(f.fakes.log.contains(u"window.maximize"_qs));
}

void TestStartUp::authErrorSignsOut_data()
{
    // The outcome depends on both columns: 400 signs out only when a session has been set, while
    // 503 and 429 keep the session even when there is one.
    QTest::addColumn<bool>("backendReady");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("signsOut");
    QTest::newRow("refused refresh while signed in") << true << 400 << true;
    QTest::newRow("before the backend client is set up") << false << 400 << false;
    QTest::newRow("service unavailable keeps the session") << true << 503 << false;
    QTest::newRow("rate limited keeps the session") << true << 429 << false;
}

void TestStartUp::authErrorSignsOut()
{
    QFETCH(bool, backendReady);
    QFETCH(int, status);
    QFETCH(bool, signsOut);
    ShellFixture f;
    // Shared by the session, which clears it, and the route lambda, which reads it.
    bool authenticated = true;
    FakeSession session(f, authenticated);
    f.options.routeState = [&] { return quenli::ui::shell::AuthRouteState { false, authenticated }; };
    // Without this set-up the context is never given the session, so its count must stay at 0 even
    // for a 400.
    if (backendReady) {
        f.options.backendSetUp = [&](quenli::module::AppContext &context) -> QCoro::Task<> {
            context.setSession(&session);
            co_return;
        };
    }
    f.start();
    QCOMPARE(f.pageName(), u"page.dashboard"_qs);

    // A 400 is logged as an expired session, not as unhandled, even in the row without a session.
    // For the other statuses only the message itself is looked for.
    if (status == 400) {
        QTimer::singleShot(0, [] { throw quenli::core::AuthError(u"Invalid Refresh Token: Already Used"_qs, 400); });
        QVERIFY(waitUntil([&] { return f.log.contains(u"Auth error"_qs); }));
        QCOMPARE(f.log.lineStartingWith(u"Auth error"_qs),
            u"Auth error (expired session): Invalid Refresh Token: Already Used"_qs);
        QVERIFY(f.log.lineStartingWith(u"Unhandled error: "_qs).isEmpty());
    } else {
        QTimer::singleShot(0, [status] { throw quenli::core::AuthError(u"upstream down"_qs, status); });
        QVERIFY(waitUntil([&] { return f.log.contains(u"upstream down"_qs); }));
    }
    if (signsOut) {
        QCOMPARE(session.signOuts, 1);
        QVERIFY(waitUntil([&] { return f.pageName() == u"page.login"_qs; }));
    } else {
        // One more turn lets a sign-out that was wrongly queued show itself before its absence is
        // checked.
        QCoreApplication::processEvents();
        QCOMPARE(session.signOuts, 0);
        QCOMPARE(f.pageName(), u"page.dashboard"_qs);
    }
}

void TestStartUp::failedSignOutIsNotRetried()
{
    ShellFixture f;
    bool authenticated = true;
    FakeSession session(f, authenticated);
    // Sign-out itself now throws an AuthError. Treated like any other, it would ask for another
    // sign-out, which would fail again, without end.
    session.failWithAuthError = true;
    f.options.backendSetUp = [&](quenli::module::AppContext &context) -> QCoro::Task<> {
        context.setSession(&session);
        co_return;
    };
    f.start();
    QTimer::singleShot(0, [] { throw quenli::core::AuthError(u"expired"_qs); });
    QVERIFY(waitUntil([&] { return f.log.contains(u"Unhandled error: "_qs); }));
    // Five turns give a queued retry time to run; the count must still be 1 after them.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(session.signOuts, 1);
    QVERIFY(f.log.contains(u"Session not found"_qs));

    // A later expiry signs out again.
    QTimer::singleShot(0, [] { throw quenli::core::AuthError(u"expired again"_qs); });
    // The first failure does not block sign-out for good: a new error raises the count from 1 to
    // 2.
    QVERIFY(waitUntil([&] { return session.signOuts == 2; }));
}

void TestStartUp::quitWritesPresenceBeforeTheLoopEnds()
{
    using namespace quenli;
    ShellFixture f;
    auto *transport = new testing::FakeTransport;
    transport->answerEverything(200, "[]");
    f.useBackend(transport, new supabase::InMemorySecretStore);
    f.start();
    auto &presence = f.runtime->context().backend()->presence().presenceServiceProvider.get();
    // Runs to its end before the transport is held, so that its own requests are neither left
    // waiting nor counted below.
    testing::runTask(presence.track(u"me"_qs));

    transport->hold();
    // The request count and the cleared log are both taken after tracking, so whatever follows
    // belongs to the quit.
    const qsizetype before = transport->requests().size();
    f.fakes.log.calls.clear();
    f.fakes.tray.clickItem(f.fakes.tray.idOf(u"quit"_qs));
    // The window goes at once; the event loop lives on until the write is answered.
    QCOMPARE(f.fakes.log.calls, QStringList { u"window.hide"_qs });
    // Exactly one request goes out within the click itself, read without turning the event loop.
    QCOMPARE(transport->requests().size(), before + 1);
    const supabase::HttpRequest &write = transport->requests().last();
    QCOMPARE(write.method, QByteArray("PATCH"));
    QVERIFY2(write.body.contains("\"status\":\"offline\""), write.body.constData());
    // A close request during the quit changes nothing: the window is neither hidden a second time
    // nor destroyed while the write is still held.
    f.fakes.window.emitEvent([](platform::WindowListener *l) { l->onClose(); });
    QCoreApplication::processEvents();
    QCOMPARE(f.fakes.log.calls, QStringList { u"window.hide"_qs });

    transport->release();
    QVERIFY(waitUntil([&] { return f.fakes.log.calls.contains(u"window.destroy"_qs); }));
    // The destroy comes only after the release, and only once.
    QCOMPARE(f.fakes.log.calls, (QStringList { u"window.hide"_qs, u"window.destroy"_qs }));
}
