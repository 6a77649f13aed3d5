/*
 * Tests the login and sign-up screens as widgets, with a fake transport giving the server's
 * answers. Each fixture builds a client, a recording page kit, the authentication service and a
 * shown page. A test scripts an answer for a path, fills the fields and submits, then waits until
 * the page stops loading and compares the requests, messages and recorded navigations. Answers can
 * be held back, which lets a test look at the page while a request is pending. No router is
 * involved: a navigation is only a path added to a list.
 */
#include "tst_login_screen.h"

#include "screen_fixture.h"
#include "supabase_fixture.h"

#include "services/auth_service.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/signup_screen.h"
#include "ui/auth/submit_button.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QPushButton>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;
using ui::auth::LoginScreen;
using ui::auth::SignupScreen;
using ui::auth::SubmitButton;

namespace {

// Paths under which answers are scripted. A user name goes to the login function, while an
// identifier with `@` goes straight to the password grant.
const QString kLoginFunction = u"/functions/v1/login"_qs;
const QString kPasswordGrant = u"/auth/v1/token?grant_type=password"_qs;
const QString kSignup = u"/auth/v1/signup"_qs;

struct LoginFixture {
    LoginFixture()
        : auth(client.client)
        , page(auth, kit.zone, kit.theme, kit.navigator())
    {
        // The page must be shown, since the tests depend on visibility, focus and simulated input.
        page.resize(480, 640);
        page.show();
    }

    QLineEdit *edit(const QString &name) { return child<QLineEdit>(page, name); }
    SubmitButton *button() { return child<SubmitButton>(page, u"login.submit"_qs); }
    // Returns an empty string while the box is hidden, so a text left over in the label does not
    // pass for a shown error.
    QString boxMessage()
    {
        auto *box = child<QWidget>(page, u"login.error"_qs);
        return box && !box->isHidden() ? child<QLabel>(page, u"login.error.text"_qs)->text() : QString();
    }

    // Declaration order is construction order: the service needs the client, and the page needs
    // the service and the kit. The page is therefore also destroyed first.
    ClientFixture client;
    PageKit kit;
    services::AuthService auth;
    LoginScreen page;
};

// A body that is not a JSON object yields an empty object, so the comparisons on its values fail
// rather than crash.
QJsonObject bodyOf(const supabase::HttpRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

void TestLoginScreen::emptySubmitSendsNothing()
{
    LoginFixture f;
    QTest::mouseClick(f.button(), Qt::LeftButton);
    QCOMPARE(fieldError(f.page, u"login.identifier"_qs), u"Username or email is required"_qs);
    QCOMPARE(fieldError(f.page, u"login.password"_qs), u"Password is required"_qs);
    // Gives a request that was wrongly queued the chance to go out before the list is checked.
    QCoreApplication::processEvents();
    QVERIFY(f.client.transport.requests().isEmpty());
    QVERIFY(!f.page.isLoading());

    // From now on each change validates its field at once.
    QTest::keyClicks(f.edit(u"login.identifier"_qs), u"a"_qs);
    // Only the edited field is checked again; the untouched password field keeps its message.
    QCOMPARE(fieldError(f.page, u"login.identifier"_qs), QString());
    QCOMPARE(fieldError(f.page, u"login.password"_qs), u"Password is required"_qs);
    f.edit(u"login.identifier"_qs)->setText(u"   "_qs);
    QCOMPARE(fieldError(f.page, u"login.identifier"_qs), u"Username or email is required"_qs);
}

void TestLoginScreen::sendsTrimmedIdentifierAndRawPassword()
{
    LoginFixture f;
    // The scripted token expires 3600 seconds after the fixture's start time.
    f.client.transport.on("POST", kPasswordGrant, 200, tokenAnswer(u"acc"_qs, u"ref"_qs, kStartSeconds + 3600));
    f.edit(u"login.identifier"_qs)->setText(u"  ann@example.com "_qs);
    QTest::keyClicks(f.edit(u"login.password"_qs), u"p@ss!"_qs);
    QTest::keyClick(f.edit(u"login.password"_qs), Qt::Key_Return);
    // Loading begins within the key press itself, before any answer, so the wait below cannot pass
    // on the state before the submit.
    QVERIFY(f.page.isLoading());
    QVERIFY(waitUntil([&] { return !f.page.isLoading(); }));
    // Exactly one request, the password grant: an e-mail address makes no detour through the login
    // function.
    QCOMPARE(f.client.transport.requests().size(), 1);
    const QJsonObject body = bodyOf(f.client.transport.requests().first());
    QCOMPARE(body.value(u"email"_qs).toString(), u"ann@example.com"_qs);
    // The password goes out as typed, symbols included.
    QCOMPARE(body.value(u"password"_qs).toString(), u"p@ss!"_qs);
    QCOMPARE(f.kit.navigations, QStringList { u"/"_qs });
    QCOMPARE(f.boxMessage(), QString());
}

void TestLoginScreen::passwordDropsWhitespaceWhenTypedOrPasted()
{
    LoginFixture f;
    QLineEdit *password = f.edit(u"login.password"_qs);
    QTest::keyClicks(password, u"a b"_qs);
    QCOMPARE(password->text(), u"ab"_qs);
    // Pasted text takes another way in than typed keys, so it is checked separately: ` c<tab>d e `
    // adds `cde` to the existing `ab`.
    QGuiApplication::clipboard()->setText(u" c\td e "_qs);
    password->paste();
    QCOMPARE(password->text(), u"abcde"_qs);
    // Filtering must leave the cursor behind the pasted text, here after five characters, or
    // further typing would land in the wrong place.
    QCOMPARE(password->cursorPosition(), 5);
    // Text set by the program is cut to the limit as well: 60 characters become 50.
    password->setText(QString(60, u'x'));
    QCOMPARE(password->text().size(), 50);
}

void TestLoginScreen::pendingShowsSpinnerAndRefusesSecondSubmit()
{
    LoginFixture f;
    f.client.transport.on("POST", kLoginFunction, 401, "{}");
    // Holding the answer keeps the page in its pending state until `release()`, so the checks
    // between do not depend on timing.
    f.client.transport.hold();
    f.edit(u"login.identifier"_qs)->setText(u"ann"_qs);
    f.edit(u"login.password"_qs)->setText(u"secret"_qs);
    QTest::mouseClick(f.button(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return f.client.transport.requests().size() == 1; }));
    QVERIFY(f.button()->isLoading());
    QVERIFY(!f.button()->isEnabled());
    // A disabled button stops only clicks. Calling `submit()` and pressing Return both go past it,
    // so the page itself must refuse while loading.
    f.page.submit();
    QTest::keyClick(f.edit(u"login.password"_qs), Qt::Key_Return);
    QCoreApplication::processEvents();
    // Still the first request alone, even after the event loop has run.
    QCOMPARE(f.client.transport.requests().size(), 1);
    f.client.transport.release();
    QVERIFY(waitUntil([&] { return !f.page.isLoading(); }));
    QVERIFY(f.button()->isEnabled());
    QVERIFY(!f.button()->isLoading());
}

void TestLoginScreen::refusedUsernameShowsInlineError()
{
    LoginFixture f;
    f.client.transport.on("POST", kLoginFunction, 400, R"({"error":"Invalid login credentials"})");
    f.edit(u"login.identifier"_qs)->setText(u"ann"_qs);
    f.edit(u"login.password"_qs)->setText(u"wrong1"_qs);
    // Calls the page directly; the click and the Return key are covered by other tests.
    f.page.submit();
    QVERIFY(waitUntil([&] { return !f.page.isLoading(); }));
    QCOMPARE(f.boxMessage(), u"Incorrect username/email or password."_qs);
    QVERIFY(f.kit.navigations.isEmpty());
    // The typed texts stay for a second try, which clears the box while it runs.
    QCOMPARE(f.edit(u"login.identifier"_qs)->text(), u"ann"_qs);
    QCOMPARE(f.edit(u"login.password"_qs)->text(), u"wrong1"_qs);
    // The second answer has no error text, yet the message below is the same, so it does not
    // depend on the body.
    f.client.transport.on("POST", kLoginFunction, 400, "{}");
    f.client.transport.hold();
    f.page.submit();
    // Checked while the answer is held, so it shows that starting a submit clears the box, not
    // that the result does.
    QCOMPARE(f.boxMessage(), QString());
    f.client.transport.release();
    QVERIFY(waitUntil([&] { return !f.page.isLoading(); }));
    QCOMPARE(f.boxMessage(), u"Incorrect username/email or password."_qs);
    // A refusal is an expected result that the page shows itself; it must not reach the zone for
    // unhandled errors.
    QVERIFY(f.kit.zoneErrors.isEmpty());
}

void TestLoginScreen::passwordToggle()
{
    LoginFixture f;
    QLineEdit *password = f.edit(u"login.password"_qs);
    auto *toggle = child<QAbstractButton>(f.page, u"login.password.toggle"_qs);
    QVERIFY(toggle);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // The login form has no character counter on its password, unlike the sign-up form.
    QVERIFY(!child<QWidget>(f.page, u"login.password.counter"_qs));
}

void TestLoginScreen::linkGoesToSignup()
{
    LoginFixture f;
    QTest::mouseClick(child<QPushButton>(f.page, u"login.toSignup"_qs), Qt::LeftButton);
    QCOMPARE(f.kit.navigations, QStringList { u"/signup"_qs });
}

void TestLoginScreen::textSizedInPixels()
{
    // Points would grow with the screen's dots per inch, past the rest of the client.
    LoginFixture f;
    const QList<QPair<QString, int>> sizes { { u"page.login.logo"_qs, 32 }, { u"page.login.subtitle"_qs, 14 },
        { u"login.error.text"_qs, 13 } };
    for (const auto &[name, pixels] : sizes) {
        auto *label = child<QLabel>(f.page, name);
        QVERIFY2(label, qPrintable(name));
        // `pixelSize()` returns -1 for a font sized in points, so this comparison checks the unit
        // as well as the number.
        QCOMPARE(label->font().pixelSize(), pixels);
    }
}

namespace {

// Sign-up counterpart of the login fixture, with the same construction order for the same reason.
struct SignupFixture {
    SignupFixture()
        : auth(client.client)
        , page(auth, kit.zone, kit.theme, kit.navigator())
    {
        page.resize(480, 800);
        page.show();
    }

    // Adds the page's prefix, so `email` finds the widget `signup.email`.
    QLineEdit *edit(const QString &name) { return child<QLineEdit>(page, u"signup."_qs + name); }
    // Sets the texts through the line edits, so the filters and length limits of the fields still
    // apply to them.
    void fill(const QString &email, const QString &username, const QString &password, const QString &confirmation)
    {
        edit(u"email"_qs)->setText(email);
        edit(u"username"_qs)->setText(username);
        edit(u"password"_qs)->setText(password);
        edit(u"confirmation"_qs)->setText(confirmation);
    }

    ClientFixture client;
    PageKit kit;
    services::AuthService auth;
    SignupScreen page;
};

} // namespace

void TestLoginScreen::firstEmptyFieldTakesTheFocus()
{
    LoginFixture f;
    // `QApplication::focusWidget()` is null until a window of the application is active, so the
    // test waits for that first.
    QVERIFY(QTest::qWaitForWindowActive(&f.page));
    QCOMPARE(QApplication::focusWidget(), f.edit(u"login.identifier"_qs));
    // Keys go to whatever holds the focus, which shows that the user can type without clicking
    // first.
    QTest::keyClicks(QApplication::focusWidget(), u"ann"_qs);
    QCOMPARE(f.edit(u"login.identifier"_qs)->text(), u"ann"_qs);
}

void TestSignupScreen::firstEmptyFieldTakesTheFocus()
{
    SignupFixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.page));
    // The focus belongs to the first field in the form, the e-mail, as all four are empty.
    QCOMPARE(QApplication::focusWidget(), f.edit(u"email"_qs));
}

void TestSignupScreen::emptySubmitShowsEveryRule()
{
    SignupFixture f;
    f.page.submit();
    QCOMPARE(fieldError(f.page, u"signup.email"_qs), u"Email is required"_qs);
    QCOMPARE(fieldError(f.page, u"signup.username"_qs), u"Username is required"_qs);
    QCOMPARE(fieldError(f.page, u"signup.password"_qs), u"Password is required"_qs);
    QCOMPARE(fieldError(f.page, u"signup.confirmation"_qs), u"Please confirm your password"_qs);
    // After a first submit each change is checked at once, so no second submit is needed. `ABCDE`
    // against `abcde` also shows that the confirmation compares case.
    f.fill(u"ann@localhost"_qs, u"ann"_qs, u"abcde"_qs, u"ABCDE"_qs);
    QCOMPARE(fieldError(f.page, u"signup.email"_qs), u"Enter a valid email address"_qs);
    QCOMPARE(fieldError(f.page, u"signup.username"_qs), QString());
    QCOMPARE(fieldError(f.page, u"signup.password"_qs), u"Password must be at least 6 characters"_qs);
    QCOMPARE(fieldError(f.page, u"signup.confirmation"_qs), u"Passwords do not match"_qs);
    // Changing the password alone re-checks the confirmation against it.
    f.edit(u"confirmation"_qs)->setText(u"abcdef"_qs);
    // The password is still `abcde`, so the longer confirmation does not match yet.
    QCOMPARE(fieldError(f.page, u"signup.confirmation"_qs), u"Passwords do not match"_qs);
    f.edit(u"password"_qs)->setText(u"abcdef"_qs);
    QCOMPARE(fieldError(f.page, u"signup.confirmation"_qs), QString());
    QCoreApplication::processEvents();
    // All of the above is decided locally; a form that breaks a rule sends nothing.
    QVERIFY(f.client.transport.requests().isEmpty());
}

void TestSignupScreen::usernameFieldLimits()
{
    SignupFixture f;
    QLineEdit *username = f.edit(u"username"_qs);
    username->insert(u"an n.é!"_qs); // as typed: non-ASCII keys cannot be simulated
    // The space, the dot, `é` and `!` are dropped as the text enters, so the field holds only
    // `ann`.
    QCOMPARE(username->text(), u"ann"_qs);
    username->clear();
    // The 26th key has no effect: the field stops at 25 and its counter shows the limit reached.
    QTest::keyClicks(username, QString(26, u'b'));
    QCOMPARE(username->text(), QString(25, u'b'));
    QCOMPARE(child<QLabel>(f.page, u"signup.username.counter"_qs)->text(), u"25/25"_qs);
    QCOMPARE(child<QLabel>(f.page, u"signup.password.counter"_qs)->text(), u"0/50"_qs);
    // The confirmation filters spaces like the password does; otherwise the two could differ for a
    // reason the user cannot see.
    QTest::keyClicks(f.edit(u"confirmation"_qs), u"a b"_qs);
    QCOMPARE(f.edit(u"confirmation"_qs)->text(), u"ab"_qs);
    // The counter counts what the field kept, two characters, and not the three keys pressed.
    QCOMPARE(child<QLabel>(f.page, u"signup.confirmation.counter"_qs)->text(), u"2/50"_qs);
}

void TestSignupScreen::successWithoutSessionShowsDoneView()
{
    SignupFixture f;
    // The answer describes a user but carries no tokens, so the sign-up succeeds without a session
    // and the page must ask for the e-mail confirmation.
    const QByteArray userOnly = R"({"id":"u-9","email":"bea@example.com","user_metadata":{"username":"bea"}})";
    f.client.transport.on("POST", kSignup, 200, userOnly);
    f.fill(u" bea@example.com "_qs, u" bea "_qs, u"secret1"_qs, u"secret1"_qs);
    // The username field itself refuses spaces; only the e-mail is trimmed here.
    QCOMPARE(f.edit(u"username"_qs)->text(), u"bea"_qs);
    QTest::keyClick(f.edit(u"confirmation"_qs), Qt::Key_Return);
    QVERIFY(f.page.isLoading());
    QVERIFY(waitUntil([&] { return !f.page.isLoading(); }));
    QVERIFY(f.page.isDone());
    const QJsonObject body = bodyOf(f.client.transport.requests().first());
    QCOMPARE(body.value(u"email"_qs).toString(), u"bea@example.com"_qs);
    QCOMPARE(body.value(u"password"_qs).toString(), u"secret1"_qs);
    // The user name travels inside the `data` object of the request, not beside the e-mail and the
    // password.
    QCOMPARE(body.value(u"data"_qs).toObject().value(u"username"_qs).toString(), u"bea"_qs);
    // Either way of not showing the button is accepted: hidden itself, or invisible because a
    // parent is hidden.
    QVERIFY(child<QWidget>(f.page, u"signup.submit"_qs)->isHidden()
        || !child<QWidget>(f.page, u"signup.submit"_qs)->isVisible());
    QVERIFY(child<QLabel>(f.page, u"signup.done.text"_qs)->isVisible());
    QCOMPARE(child<QLabel>(f.page, u"signup.done.text"_qs)->text(), u"Check your email to confirm your account."_qs);
    QTest::mouseClick(child<QPushButton>(f.page, u"signup.done.back"_qs), Qt::LeftButton);
    // The single entry shows that success alone did not navigate; only the click on the back
    // button did.
    QCOMPARE(f.kit.navigations, QStringList { u"/login"_qs });
}

void TestSignupScreen::failureKeepsTheTexts()
{
    SignupFixture f;
    // The message expected below is the client's own wording for this refusal, not the `msg` text
    // of the answer.
    f.client.transport.on(
        "POST", kSignup, 422, R"({"code":422,"error_code":"user_already_exists","msg":"User already registered"})");
    f.fill(u"bea@example.com"_qs, u"bea"_qs, u"secret1"_qs, u"secret1"_qs);
    f.page.submit();
    QVERIFY(waitUntil([&] { return !f.page.isLoading(); }));
    // A failed sign-up must stay on the form and not switch to the view that asks for
    // confirmation.
    QVERIFY(!f.page.isDone());
    auto *box = child<QLabel>(f.page, u"signup.error.text"_qs);
    QVERIFY(box->isVisible());
    QCOMPARE(box->text(), u"An account with this email already exists."_qs);
    QCOMPARE(f.edit(u"email"_qs)->text(), u"bea@example.com"_qs);
    // The link to the login page still works after a failure, which is the way on for someone who
    // already has an account.
    QTest::mouseClick(child<QPushButton>(f.page, u"signup.toLogin"_qs), Qt::LeftButton);
    QCOMPARE(f.kit.navigations, QStringList { u"/login"_qs });
}
