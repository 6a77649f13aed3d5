/*
 * Drives the login and sign-up pages as a user would, with real routing and a real network client
 * on the local backend. `RoutedApp` joins the parts: a change in the authentication state makes
 * the routes re-read it, and the root frame then shows another page. The tests type into fields
 * found by object name, press Return and wait for a page or an error box to appear, because the
 * answers arrive asynchronously. Accounts that must exist beforehand are made by a separate
 * `RoutedApp` that is destroyed before the tested one is built.
 */
#include "tst_auth_backend.h"

#include "screen_fixture.h"

#include "core/clock.h"
#include "core/errors.h"
#include "providers/auth_providers.h"
#include "state/verbs.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "supabase/transport.h"
#include "support/backend_main.h"
#include "support/coro_test.h"
#include "support/fake_platform.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/signup_screen.h"
#include "ui/shell/desktop_title_bar.h"
#include "ui/shell/placeholder_page.h"
#include "ui/shell/root_frame.h"
#include "ui/shell/router_holder.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUuid>

using namespace quenli;
using namespace quenli::testing;

namespace {

// Thirteen characters, `u` and twelve hex digits, which stays within the 25 characters and the
// character set allowed for user names.
QString uniqueName()
{
    return u"u"_qs + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

/// The signed-out pages wired to the routes as the module wires them, on a
/// client of the local backend.
struct RoutedApp {
    RoutedApp()
        : client(supabase::ClientOptions { backend().url(), backend().anonKey() }, transport, secrets, clock)
        , auth(client, kit.zone)
        , routes([this] {
            // Reads both providers on each call, so the routes see the current state and not the
            // one at construction.
            return ui::shell::AuthRouteState { auth.authLoadingProvider.read(), auth.isAuthenticatedProvider.read() };
        })
    {
        ui::shell::RouteTable table;
        table.loading = [](ui::shell::Router &, QWidget *parent) {
            return new ui::shell::PlaceholderPage(u"page.loading"_qs, u"Loading"_qs, QString(), parent);
        };
        table.dashboard = [](ui::shell::Router &, QWidget *parent) {
            return new ui::shell::PlaceholderPage(u"page.dashboard"_qs, u"Dashboard"_qs, QString(), parent);
        };
        // The page navigates through the router it was created with, so that router has to outlive
        // the page.
        table.login = [this](ui::shell::Router &router, QWidget *parent) {
            return new ui::auth::LoginScreen(
                auth.authServiceProvider.get(), kit.zone, kit.theme,
                [r = &router](const QString &path) { r->go(path); }, parent);
        };
        table.signup = [this](ui::shell::Router &router, QWidget *parent) {
            return new ui::auth::SignupScreen(
                auth.authServiceProvider.get(), kit.zone, kit.theme,
                [r = &router](const QString &path) { r->go(path); }, parent);
        };
        titleBar = new ui::shell::DesktopTitleBar(fakes.window, kit.theme, [] {});
        root = std::make_unique<ui::shell::RootFrame>(routes, table, kit.theme, titleBar);
        root->resize(800, 900);
        root->show();
        // Both inputs of the route state need a watcher; without one of them, a change in that
        // value alone would leave the old page showing. The watches are tied to `root`.
        state::watch(root.get(), auth.authLoadingProvider, [this](bool) { routes.sourcesChanged(); });
        state::watch(root.get(), auth.isAuthenticatedProvider, [this](bool) { routes.sourcesChanged(); });
    }

    QString pageName() const { return root->currentPage() ? root->currentPage()->objectName() : QString(); }
    template <class W = QWidget> W *find(const QString &name) const { return root->findChild<W *>(name); }
    // Pages change only after asynchronous work, so callers wait for a page by name instead of
    // comparing at once.
    bool showsPage(const QString &name)
    {
        return waitUntil([&] { return pageName() == name; });
    }

    // The order of these members matters. They are built from top to bottom, so the client finds
    // its transport, secrets and clock ready, and `auth` finds the client and the zone.
    // Destruction runs backwards: the widgets under `root` go first, while the routes, services
    // and theme they use still exist.
    PageKit kit;
    FakePlatform fakes;
    supabase::NetworkTransport transport;
    supabase::InMemorySecretStore secrets;
    core::SystemClock clock;
    supabase::SupabaseClient client;
    providers::AuthProviders auth;
    ui::shell::RouterHolder routes;
    ui::shell::DesktopTitleBar *titleBar = nullptr;
    std::unique_ptr<ui::shell::RootFrame> root;
};

} // namespace

void TestAuthBackend::signUpCreatesTheAccountAndSignsIn()
{
    RoutedApp app;
    // The secret store is new and in memory, so no earlier session can be restored and the routes
    // settle on the login page.
    QVERIFY(app.showsPage(u"page.login"_qs));
    QTest::mouseClick(app.find<QPushButton>(u"login.toSignup"_qs), Qt::LeftButton);
    QVERIFY(app.showsPage(u"page.signup"_qs));
    const QString name = uniqueName();
    app.find<QLineEdit>(u"signup.email"_qs)->setText(name + u"@example.com"_qs);
    app.find<QLineEdit>(u"signup.username"_qs)->setText(name);
    app.find<QLineEdit>(u"signup.password"_qs)->setText(u"secret-1"_qs);
    app.find<QLineEdit>(u"signup.confirmation"_qs)->setText(u"secret-1"_qs);
    QTest::keyClick(app.find<QLineEdit>(u"signup.confirmation"_qs), Qt::Key_Return);
    // The test never navigates here itself: the new session changes the authentication state, and
    // the routes lead to the dashboard.
    QVERIFY(app.showsPage(u"page.dashboard"_qs));
    const auto user = app.auth.currentUserProvider.read();
    // Checked before the dereference below, so a missing user fails the test instead of crashing
    // it.
    QVERIFY(user);
    QCOMPARE(user->username, name);
    QVERIFY(app.kit.zoneErrors.isEmpty());
}

void TestAuthBackend::takenUsernameIsShownOnTheForm()
{
    const QString name = uniqueName();
    {
        // The inner scope destroys the first app, client and session included, before the tested
        // one starts.
        RoutedApp maker;
        runTask(maker.auth.authServiceProvider.get().signUp(name + u"@example.com"_qs, u"secret-1"_qs, name));
        runTask(maker.auth.authServiceProvider.get().signOut());
    }
    RoutedApp app;
    QVERIFY(app.showsPage(u"page.login"_qs));
    QTest::mouseClick(app.find<QPushButton>(u"login.toSignup"_qs), Qt::LeftButton);
    QVERIFY(app.showsPage(u"page.signup"_qs));
    // A different address leaves the user name as the only thing that can clash.
    const QString otherEmail = u"other-"_qs + name + u"@example.com"_qs;
    app.find<QLineEdit>(u"signup.email"_qs)->setText(otherEmail);
    // Upper case shows that the name counts as taken whatever its case: `uab12` blocks `UAB12`.
    app.find<QLineEdit>(u"signup.username"_qs)->setText(name.toUpper());
    app.find<QLineEdit>(u"signup.password"_qs)->setText(u"secret-1"_qs);
    app.find<QLineEdit>(u"signup.confirmation"_qs)->setText(u"secret-1"_qs);
    QTest::keyClick(app.find<QLineEdit>(u"signup.confirmation"_qs), Qt::Key_Return);
    QVERIFY(waitUntil([&] {
        auto *box = app.find<QLabel>(u"signup.error.text"_qs);
        return box && box->isVisible();
    }));
    QCOMPARE(app.find<QLabel>(u"signup.error.text"_qs)->text(),
        u"This username is already taken. Please choose another one."_qs);
    // A refused sign-up leaves the user on the form with the name as typed, ready to be corrected.
    QCOMPARE(app.pageName(), u"page.signup"_qs);
    QCOMPARE(app.find<QLineEdit>(u"signup.username"_qs)->text(), name.toUpper());
    QVERIFY(app.kit.zoneErrors.isEmpty());
    // No account was made with the other address.
    try {
        // If the sign-up had created the login before the name was refused, this sign-in would
        // succeed. A status of 400 shows that the backend does not accept these credentials.
        runTask(app.auth.authServiceProvider.get().signIn(otherEmail, u"secret-1"_qs));
        QFAIL("the refused sign-up left an account behind");
    } catch (const core::AuthError &e) {
        QCOMPARE(e.status(), 400);
    }
}

void TestAuthBackend::signInByUsername()
{
    const QString name = uniqueName();
    {
        // An account made and left signed out, as another run left it.
        RoutedApp maker;
        runTask(maker.auth.authServiceProvider.get().signUp(name + u"@example.com"_qs, u"right-pw"_qs, name));
        runTask(maker.auth.authServiceProvider.get().signOut());
    }
    RoutedApp app;
    QVERIFY(app.showsPage(u"page.login"_qs));
    auto *identifier = app.find<QLineEdit>(u"login.identifier"_qs);
    auto *password = app.find<QLineEdit>(u"login.password"_qs);
    // The spaces around the name must not count; the second attempt below succeeds with this same
    // text still in the field.
    identifier->setText(u" "_qs + name + u" "_qs);
    password->setText(u"wrong-pw"_qs);
    QTest::keyClick(password, Qt::Key_Return);
    QVERIFY(waitUntil([&] {
        auto *box = app.find<QLabel>(u"login.error.text"_qs);
        return box && box->isVisible();
    }));
    // This message comes from the backend's refusal of a real account, and the route stays on the
    // login page.
    QCOMPARE(app.find<QLabel>(u"login.error.text"_qs)->text(), u"Incorrect username/email or password."_qs);
    QCOMPARE(app.pageName(), u"page.login"_qs);

    // Only the password is replaced, so this also shows that a failed attempt does not block the
    // next one.
    password->setText(u"right-pw"_qs);
    QTest::keyClick(password, Qt::Key_Return);
    QVERIFY(app.showsPage(u"page.dashboard"_qs));
    QCOMPARE(app.auth.currentUserProvider.read()->username, name);
}
