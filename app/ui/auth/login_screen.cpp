/*
 * Lays out the sign-in form and runs one sign-in at a time. The button and Enter in the password
 * field both lead to submit, which validates, enters the loading state and detaches the signIn
 * coroutine into the error zone. The coroutine waits for the service, leaves the loading state,
 * and then either shows the failure in the box or navigates away.
 */
#include "ui/auth/login_screen.h"

#include "core/error_zone.h"
#include "services/auth_service.h"
#include "ui/auth/auth_field.h"
#include "ui/auth/auth_rules.h"
#include "ui/auth/submit_button.h"
#include "utils/friendly_error.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quenli::ui::auth {

LoginScreen::LoginScreen(
    services::AuthService &auth, core::ErrorZone &zone, config::ThemeManager &theme, Navigate navigate, QWidget *parent)
    : AuthPage(QStringLiteral("page.login"), theme, parent)
    , m_auth(auth)
    , m_zone(zone)
    , m_navigate(std::move(navigate))
{
    addLogo(column(), QStringLiteral("Welcome back"));
    m_error = new ErrorBox(QStringLiteral("login.error"), theme, this);
    column()->addWidget(m_error);

    m_identifier
        = new AuthField(QStringLiteral("login.identifier"), QStringLiteral("Username or Email"), {}, theme, this);
    column()->addWidget(m_identifier);
    AuthField::Options secret;
    // Spaces and line breaks picked up when pasting a password are dropped on entry.
    secret.characters = FieldCharacters::NoWhitespace;
    secret.limit = utils::kPasswordLimit;
    secret.secret = true;
    m_password = new AuthField(QStringLiteral("login.password"), QStringLiteral("Password"), secret, theme, this);
    column()->addWidget(m_password);

    m_button = new SubmitButton(QStringLiteral("login.submit"), QStringLiteral("Log In"), theme, this);
    column()->addSpacing(4);
    column()->addWidget(m_button);
    QPushButton *toSignup
        = addLink(column(), QStringLiteral("login.toSignup"), QStringLiteral("Don't have an account? Sign up"));

    // Enter in the first field only moves on to the password; it does not submit.
    connect(m_identifier, &AuthField::submitted, this, [this] { m_password->edit()->setFocus(); });
    connect(m_password, &AuthField::submitted, this, &LoginScreen::submit);
    connect(m_button, &QPushButton::clicked, this, &LoginScreen::submit);
    connect(toSignup, &QPushButton::clicked, this, [this] { m_navigate(QStringLiteral("/signup")); });
    // Until the first submit, typing shows no errors. After it, each change checks both fields
    // again, so a message disappears once its field is corrected.
    for (AuthField *field : { m_identifier, m_password })
        connect(field, &AuthField::changed, this, [this] {
            if (m_submitted)
                validate();
        });
    setFormFields({ m_identifier->edit(), m_password->edit() });
}

// Both fields are checked before the result is formed, so an empty form shows both messages at
// once.
bool LoginScreen::validate()
{
    m_identifier->setError(checkIdentifier(m_identifier->text()));
    m_password->setError(checkLoginPassword(m_password->text()));
    return !m_identifier->error() && !m_password->error();
}

void LoginScreen::submit()
{
    // Enter in the password field comes here without passing the button, so the loading flag
    // itself has to stop a second request.
    if (m_loading)
        return;
    // Set before validating, so that a rejected first attempt already turns on checking while
    // typing.
    m_submitted = true;
    if (!validate())
        return;
    // Must precede the detach: the coroutine may finish at once, and its setLoading(false) has to
    // come last.
    setLoading(true);
    m_error->setMessage(std::nullopt);
    // The identifier is trimmed as its check assumed; the password goes out unchanged.
    core::detach(m_zone, signIn(m_identifier->text().trimmed(), m_password->text()));
}

// Parameters are taken by value so the coroutine keeps its own copies; the temporaries passed by
// submit are gone once it suspends.
QCoro::Task<> LoginScreen::signIn(QString identifier, QString password)
{
    // The page can be destroyed during the wait. The guard then turns null, and the coroutine ends
    // without touching any member.
    QPointer<LoginScreen> guard(this);
    services::AuthService &auth = m_auth;
    // Carries the exception out of the catch block, so success and failure share the guard check
    // and the loading reset.
    std::exception_ptr failure;
    try {
        co_await auth.signIn(identifier, password);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    // Loading ends before navigation, so no member is used after m_navigate returns.
    setLoading(false);
    if (failure)
        m_error->setMessage(utils::friendlyError(failure));
    else
        m_navigate(QStringLiteral("/"));
}

void LoginScreen::setLoading(bool loading)
{
    m_loading = loading;
    m_button->setLoading(loading);
}

} // namespace quenli::ui::auth
