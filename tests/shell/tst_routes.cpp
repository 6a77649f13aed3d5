/*
 * Checks which page the shell shows for a given sign-in state, from the bare redirect rule up to
 * the real sign-in screens. The table test calls Router::redirect alone; the others start a
 * ShellFixture and look at the name of the page in place. Two of them answer options.routeState
 * from a local variable and call sourcesChanged after changing it, as the routes are not told
 * otherwise. The last two put a FakeTransport behind the backend session, so the state follows
 * from canned HTTP answers. Options, backend and stored secrets are set before start().
 */
#include "tst_routes.h"

#include "shell_fixture.h"

#include "auth_fixture.h"
#include "module/backend_session.h"
#include "supabase/auth_client.h"
#include "support/fake_transport.h"

#include "support/coro_test.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/signup_screen.h"
#include "ui/shell/desktop_title_bar.h"
#include "ui/shell/router_holder.h"

#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using quenli::testing::ShellFixture;
using quenli::ui::shell::AuthRouteState;
using quenli::ui::shell::Router;

void TestRoutes::redirect_data()
{
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("authenticated");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("expected");
    const QStringList all { u"/"_qs, u"/login"_qs, u"/signup"_qs, u"/loading"_qs, u"/nowhere"_qs };
    // Loading wins over everything else: with loading true, even /login for a signed-in user ends
    // at /loading. Five locations, each signed in and signed out, give ten rows.
    for (const QString &at : all) {
        QTest::addRow("loading %s", qPrintable(at)) << true << false << at << u"/loading"_qs;
        QTest::addRow("loading signed in %s", qPrintable(at)) << true << true << at << u"/loading"_qs;
    }
    QTest::newRow("signed out /signup") << false << false << u"/signup"_qs << u"/signup"_qs;
    // The query plays no part in the match and is dropped from the result: /signup?x=1 comes back
    // as plain /signup.
    QTest::newRow("signed out /signup?x=1") << false << false << u"/signup?x=1"_qs << u"/signup"_qs;
    QTest::newRow("signed out /login") << false << false << u"/login"_qs << u"/login"_qs;
    QTest::newRow("signed out /") << false << false << u"/"_qs << u"/login"_qs;
    QTest::newRow("signed out /loading") << false << false << u"/loading"_qs << u"/login"_qs;
    // An unknown location is no error: it ends at /login when signed out and, in the last row, at
    // / when signed in.
    QTest::newRow("signed out elsewhere") << false << false << u"/nowhere"_qs << u"/login"_qs;
    QTest::newRow("signed in /") << false << true << u"/"_qs << u"/"_qs;
    QTest::newRow("signed in /login") << false << true << u"/login"_qs << u"/"_qs;
    QTest::newRow("signed in /signup") << false << true << u"/signup"_qs << u"/"_qs;
    QTest::newRow("signed in /loading") << false << true << u"/loading"_qs << u"/"_qs;
    QTest::newRow("signed in elsewhere") << false << true << u"/nowhere"_qs << u"/"_qs;
}

void TestRoutes::redirect()
{
    QFETCH(bool, loading);
    QFETCH(bool, authenticated);
    QFETCH(QString, location);
    QFETCH(QString, expected);
    QCOMPARE(Router::redirect(loading, authenticated, location), expected);
    // One pass settles: the end of a redirect is not redirected again.
    QCOMPARE(Router::redirect(loading, authenticated, expected), expected);
}

void TestRoutes::authStateDrivesThePage()
{
    ShellFixture f;
    // The first member is loading, the second authenticated. This is a first load still under way
    // with no user known, which gives page.loading.
    AuthRouteState state { true, false };
    // Captures by reference, so that assigning to state later changes what the routes read.
    f.options.routeState = [&] { return state; };
    f.start();
    auto *routes = f.runtime->routes();
    auto *titleBar = f.runtime->root()->titleBar();
    QCOMPARE(f.pageName(), u"page.loading"_qs);

    // The first profile load ends without a user, then the user signs in, then out.
    const QList<std::pair<AuthRouteState, QString>> steps {
        { { false, false }, u"page.login"_qs },
        { { false, true }, u"page.dashboard"_qs },
        { { false, false }, u"page.login"_qs },
    };
    for (const auto &[next, page] : steps) {
        state = next;
        // Assigning state tells nobody; this call is what makes the routes read the lambda again.
        // The page may change on a later turn, hence the wait.
        routes->sourcesChanged();
        QVERIFY(quenli::testing::waitUntil([&] { return f.pageName() == page; }));
        QCOMPARE(routes->router().location(), page == u"page.dashboard"_qs ? u"/"_qs : u"/login"_qs);
        // The title bar stays, above every page.
        QCOMPARE(f.runtime->root()->titleBar(), titleBar);
        // Item 0 is the first in the layout, ahead of whatever page is in place. The pointer was
        // read before the loop, so equality also rules out a bar that was rebuilt along with the
        // page.
        QCOMPARE(f.runtime->root()->layout()->itemAt(0)->widget(), titleBar);
    }
}

void TestRoutes::tokenRefreshKeepsTheDashboard()
{
    ShellFixture f;
    AuthRouteState state { false, true };
    f.options.routeState = [&] { return state; };
    f.start();
    auto *routes = f.runtime->routes();
    // Attached after start(), so the replacements made while starting are not counted.
    QSignalSpy replaced(routes, &quenli::ui::shell::RouterHolder::routerReplaced);
    // A QPointer turns null when its widget is deleted, so the check at the end tells a page that
    // was kept from one rebuilt at the same address.
    QPointer<QWidget> dashboard = f.runtime->root()->currentPage();
    QCOMPARE(dashboard->objectName(), u"page.dashboard"_qs);

    // A refresh republishes the signed-in user; the facts the routes use are unchanged.
    routes->sourcesChanged();
    routes->sourcesChanged();
    QCoreApplication::processEvents();
    // A sign-out and a sign-in within one turn cancel out as well.
    state.authenticated = false;
    // No events run between this call and the next one. A holder acting at once would replace the
    // router here; one that compares on a later turn finds authenticated true again and has
    // nothing to do.
    routes->sourcesChanged();
    state.authenticated = true;
    routes->sourcesChanged();
    // Two turns, so that work queued during the first has also run before the count is read.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    QCOMPARE(replaced.count(), 0);
    QVERIFY(dashboard);
    QCOMPARE(f.runtime->root()->currentPage(), dashboard.data());
}

void TestRoutes::navigationGoesThroughTheRedirect()
{
    ShellFixture f;
    f.start();
    Router &router = f.runtime->routes()->router();
    QCOMPARE(f.pageName(), u"page.login"_qs);
    // go() takes effect within the call: the page name is compared without turning the event loop.
    router.go(u"/signup"_qs);
    QCOMPARE(f.pageName(), u"page.signup"_qs);
    // Nobody is signed in, so the redirect turns / into /login and the page is not the dashboard
    // that was asked for.
    router.go(u"/"_qs);
    QCOMPARE(f.pageName(), u"page.login"_qs);
}

void TestRoutes::routesFollowTheAuthenticationHolders()
{
    using namespace quenli;
    ShellFixture f;
    auto *transport = new testing::FakeTransport;
    auto *secrets = new supabase::InMemorySecretStore;
    // A sign-in left by an earlier run; the profile fetch waits until released.
    {
        // The seed fixture writes a session in the form the client stores it, and its entries are
        // copied into the store the app will use. The inner block ends the fixture before the app
        // starts.
        testing::ClientFixture seed;
        seed.storeSession(u"access"_qs, u"refresh"_qs, testing::kStartSeconds + 3600);
        for (auto it = seed.secrets.entries().cbegin(); it != seed.secrets.entries().cend(); ++it)
            testing::runTask(secrets->write(it.key(), it.value()));
    }
    // The row's own id is me while its auth_id is u-1. The profile is looked up by auth_id, as the
    // request filters below show.
    QJsonObject own = testing::userRow(u"me"_qs);
    own.insert(u"auth_id"_qs, u"u-1"_qs);
    // Held before start(), so the profile answer cannot arrive before page.loading has been
    // checked.
    transport->hold();
    transport->on("GET", u"auth_id=eq.u-1"_qs, 200, testing::jsonBytes(QJsonArray { own }));
    transport->on("GET", u"auth_id=eq.u-1"_qs, 200, testing::jsonBytes(QJsonArray { own }));
    // The main screen loads its lists once it is shown; they are empty here.
    transport->answerEverything(200, "[]");
    f.useBackend(transport, secrets);
    f.start();
    QCOMPARE(f.pageName(), u"page.loading"_qs);

    // The held profile answer ends the loading state; with a user known, the routes move on to the
    // dashboard.
    transport->release();
    QVERIFY(testing::waitUntil([&] { return f.pageName() == u"page.dashboard"_qs; }));

    transport->on("POST", u"/auth/v1/logout"_qs, 204);
    testing::runTask(f.runtime->context().backend()->signOut());
    QVERIFY(testing::waitUntil([&] { return f.pageName() == u"page.login"_qs; }));
    QVERIFY(transport->unexpected().isEmpty());
}

void TestRoutes::signedOutShowsTheSignInScreens()
{
    using namespace quenli;
    ShellFixture f;
    auto *transport = new testing::FakeTransport;
    // An empty secret store leaves no session to restore, so start-up settles on the login page.
    f.useBackend(transport, new supabase::InMemorySecretStore);
    f.start();
    QVERIFY(testing::waitUntil([&] { return f.pageName() == u"page.login"_qs; }));
    // A name could be set on any widget; the cast shows that the real screen was built.
    QVERIFY(qobject_cast<ui::auth::LoginScreen *>(f.runtime->root()->currentPage()));

    // The pages' links go through the router.
    QTest::mouseClick(f.find<QPushButton>(u"login.toSignup"_qs), Qt::LeftButton);
    // Compared without a wait: the click has moved the router by the time mouseClick returns.
    QCOMPARE(f.pageName(), u"page.signup"_qs);
    QVERIFY(qobject_cast<ui::auth::SignupScreen *>(f.runtime->root()->currentPage()));
    QTest::mouseClick(f.find<QPushButton>(u"signup.toLogin"_qs), Qt::LeftButton);
    QCOMPARE(f.pageName(), u"page.login"_qs);

    // A sign-in on the page goes through the session's service, and the routes follow it.
    QJsonObject own = testing::userRow(u"me"_qs);
    own.insert(u"auth_id"_qs, u"u-1"_qs);
    // Both answers are in place before the form is sent: first the password grant, then the
    // profile lookup that needs its user.
    transport->on("POST", u"grant_type=password"_qs, 200,
        testing::tokenAnswer(u"access"_qs, u"refresh"_qs, testing::kStartSeconds + 3600));
    transport->on("GET", u"auth_id=eq.u-1"_qs, 200, testing::jsonBytes(QJsonArray { own }));
    // The main screen loads its lists once it is shown; they are empty here.
    transport->answerEverything(200, "[]");
    f.find<QLineEdit>(u"login.identifier"_qs)->setText(u"ann@example.com"_qs);
    auto *password = f.find<QLineEdit>(u"login.password"_qs);
    password->setText(u"secret-1"_qs);
    // Return in the password field submits the form, so the sign-in button is not involved.
    QTest::keyClick(password, Qt::Key_Return);
    QVERIFY(testing::waitUntil([&] { return f.pageName() == u"page.dashboard"_qs; }));
    // The current user is the profile row, so its id is me and not the auth id u-1.
    QCOMPARE(f.runtime->context().backend()->auth().currentUserProvider.read()->id, u"me"_qs);
    QVERIFY(transport->unexpected().isEmpty());
    // The main screen's first loads are answered on later turns: let them land
    // before the session they report to goes.
    QVERIFY(testing::waitUntilQuiet());
}
