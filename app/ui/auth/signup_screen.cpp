/*
 * Builds the sign-up form and its done view and runs at most one sign-up request at a time. The
 * button and Enter in the last field both lead to submit(), which validates, turns the loading
 * state on and detaches the signUp() coroutine. That coroutine turns loading off again and shows
 * either an error or the done view. m_loading and m_done hold back further submits, while
 * m_submitted decides whether edits run the checks again.
 */
#include "ui/auth/signup_screen.h"

#include "config/theme_manager.h"
#include "core/error_zone.h"
#include "services/auth_service.h"
#include "ui/auth/auth_field.h"
#include "ui/auth/auth_rules.h"
#include "ui/auth/submit_button.h"
#include "ui/kit/text_styles.h"
#include "utils/friendly_error.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quenli::ui::auth {
namespace {

/// The done view's check-circle, 64 pixels in the accent colour.
class CheckCircle final : public QWidget {
public:
    CheckCircle(config::ThemeManager &theme, QWidget *parent)
        : QWidget(parent)
        , m_theme(theme)
    {
        setFixedSize(64, 64);
        // The colours are read at paint time, so a theme change needs no more than a repaint.
        connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = m_theme.current().extension.accent;
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        // Inset by 4 on each side: in the 64-pixel widget the circle spans 4 to 60, 56 across.
        p.drawEllipse(QRectF(rect()).adjusted(4, 4, -4, -4));
        p.setPen(QPen(m_theme.current().onPrimary, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // The tick uses fixed widget coordinates, so it fits only the 64 x 64 size set in the
        // constructor.
        const QPointF points[] = { { 19, 33 }, { 28, 42 }, { 45, 24 } };
        p.drawPolyline(points, 3);
    }

private:
    config::ThemeManager &m_theme;
};

} // namespace

SignupScreen::SignupScreen(
    services::AuthService &auth, core::ErrorZone &zone, config::ThemeManager &theme, Navigate navigate, QWidget *parent)
    : AuthPage(QStringLiteral("page.signup"), theme, parent)
    , m_auth(auth)
    , m_zone(zone)
    , m_navigate(std::move(navigate))
    , m_form(new QWidget(this))
    , m_doneView(new QWidget(this))
{
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);
    column()->addWidget(m_form);
    // Both views share the column, and a hidden widget takes no room in a layout, so switching is
    // a matter of hide() and show().
    column()->addWidget(m_doneView);
    // The logo belongs to the form: the done view stands alone.
    addLogo(form, QStringLiteral("Create your account"));

    m_error = new ErrorBox(QStringLiteral("signup.error"), theme, m_form);
    form->addWidget(m_error);
    AuthField::Options email;
    email.email = true;
    m_email = new AuthField(QStringLiteral("signup.email"), QStringLiteral("Email"), email, theme, m_form);
    AuthField::Options username;
    username.characters = FieldCharacters::UsernameOnly;
    username.limit = utils::kUsernameLimit;
    username.counter = true;
    m_username = new AuthField(QStringLiteral("signup.username"), QStringLiteral("Username"), username, theme, m_form);
    AuthField::Options secret;
    secret.characters = FieldCharacters::NoWhitespace;
    secret.limit = utils::kPasswordLimit;
    secret.counter = true;
    secret.secret = true;
    m_password = new AuthField(QStringLiteral("signup.password"), QStringLiteral("Password"), secret, theme, m_form);
    m_confirmation = new AuthField(
        QStringLiteral("signup.confirmation"), QStringLiteral("Confirm Password"), secret, theme, m_form);
    const QList<AuthField *> fields { m_email, m_username, m_password, m_confirmation };
    for (qsizetype i = 0; i < fields.size(); ++i) {
        AuthField *field = fields[i];
        form->addWidget(field);
        // Until the first submit, typing raises no errors. After it, an edit re-checks all four
        // fields, because a new password can also change whether the confirmation matches.
        connect(field, &AuthField::changed, this, [this] {
            if (m_submitted)
                validate();
        });
        // Enter moves the focus along the list, email to username to password to confirmation. The
        // last field has no successor and submits instead.
        if (i + 1 < fields.size())
            connect(field, &AuthField::submitted, this, [next = fields[i + 1]] { next->edit()->setFocus(); });
    }
    connect(m_confirmation, &AuthField::submitted, this, &SignupScreen::submit);

    m_button = new SubmitButton(QStringLiteral("signup.submit"), QStringLiteral("Sign Up"), theme, m_form);
    form->addSpacing(4);
    form->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &SignupScreen::submit);
    QPushButton *toLogin
        = addLink(form, QStringLiteral("signup.toLogin"), QStringLiteral("Already have an account? Log in"));
    connect(toLogin, &QPushButton::clicked, this, [this] { m_navigate(QStringLiteral("/login")); });

    auto *done = new QVBoxLayout(m_doneView);
    done->setSpacing(16);
    done->addWidget(new CheckCircle(theme, m_doneView), 0, Qt::AlignHCenter);
    auto *confirm = new QLabel(QStringLiteral("Check your email to confirm your account."), m_doneView);
    confirm->setObjectName(QStringLiteral("signup.done.text"));
    confirm->setAlignment(Qt::AlignCenter);
    confirm->setWordWrap(true);
    confirm->setFont(kit::fontFor(kit::TextRole::Lead, confirm->font()));
    done->addWidget(confirm);
    QPushButton *back = addLink(done, QStringLiteral("signup.done.back"), QStringLiteral("Back to login"));
    connect(back, &QPushButton::clicked, this, [this] { m_navigate(QStringLiteral("/login")); });
    m_doneView->hide();

    setFormFields({ m_email->edit(), m_username->edit(), m_password->edit(), m_confirmation->edit() });
}

// Checks all four fields without stopping at the first failure, so that each shows its own error
// at once. setError() gets the result in either case, which also replaces the error of a field
// that has since been corrected.
bool SignupScreen::validate()
{
    m_email->setError(checkEmail(m_email->text()));
    m_username->setError(checkUsername(m_username->text()));
    m_password->setError(checkNewPassword(m_password->text()));
    m_confirmation->setError(checkConfirmation(m_confirmation->text(), m_password->text()));
    return !m_email->error() && !m_username->error() && !m_password->error() && !m_confirmation->error();
}

void SignupScreen::submit()
{
    // Enter in the confirmation field gets here without the button, so disabling the button alone
    // would not hold back a second request.
    if (m_loading || m_done)
        return;
    // Set before the checks, so that a rejected first attempt already turns on the re-checking of
    // edits.
    m_submitted = true;
    if (!validate())
        return;
    setLoading(true);
    m_error->setMessage(std::nullopt);
    // The texts are taken now, so edits made during the request do not alter it. Email and
    // username lose their outer whitespace; the password goes exactly as typed.
    core::detach(m_zone, signUp(m_email->text().trimmed(), m_password->text(), m_username->text().trimmed()));
}

// The strings come by value because the coroutine outlives the call that starts it: references to
// the temporaries made in submit() would dangle after the first suspension.
QCoro::Task<> SignupScreen::signUp(QString email, QString password, QString username)
{
    // The page can be destroyed while the request runs. The guard is then null, and no member may
    // be touched after the co_await until it has been checked.
    QPointer<SignupScreen> guard(this);
    services::AuthService &auth = m_auth;
    std::exception_ptr failure;
    try {
        co_await auth.signUp(email, password, username);
    } catch (...) {
        // Kept instead of handled here, so that success and failure share the guard check and the
        // end of loading below.
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    // Ends loading on both outcomes; after a failure this is what lets the user submit again.
    setLoading(false);
    if (failure)
        m_error->setMessage(utils::friendlyError(failure));
    else
        showDone();
}

void SignupScreen::setLoading(bool loading)
{
    m_loading = loading;
    m_button->setLoading(loading);
}

// One-way: nothing sets m_done back to false, so submit() returns at once from here on.
void SignupScreen::showDone()
{
    m_done = true;
    m_form->hide();
    m_doneView->show();
}

} // namespace quenli::ui::auth
