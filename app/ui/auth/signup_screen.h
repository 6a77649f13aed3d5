#pragma once

#include "ui/auth/auth_page.h"

#include <QCoroTask>

#include <functional>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::services {
class AuthService;
}

namespace quenli::ui::auth {

class AuthField;
class SubmitButton;

/// The sign-up page ("/signup"). When the account is made without a session
/// (the address must be confirmed first), the form gives way to a done view;
/// with a session the route table shows the dashboard.
class SignupScreen final : public AuthPage {
    Q_OBJECT
public:
    using Navigate = std::function<void(const QString &path)>;

    SignupScreen(services::AuthService &auth, core::ErrorZone &zone, config::ThemeManager &theme, Navigate navigate,
        QWidget *parent = nullptr);

    /// As the button and Enter in the confirmation field do.
    void submit();
    bool isLoading() const { return m_loading; }
    bool isDone() const { return m_done; }

private:
    bool validate();
    [[nodiscard]] QCoro::Task<> signUp(QString email, QString password, QString username);
    void setLoading(bool loading);
    void showDone();

    services::AuthService &m_auth;
    core::ErrorZone &m_zone;
    Navigate m_navigate;
    QWidget *m_form;
    QWidget *m_doneView;
    ErrorBox *m_error;
    AuthField *m_email;
    AuthField *m_username;
    AuthField *m_password;
    AuthField *m_confirmation;
    SubmitButton *m_button;
    bool m_loading = false;
    bool m_submitted = false;
    bool m_done = false;
};

} // namespace quenli::ui::auth
