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

/// The sign-in page ("/login"): user name or e-mail address and password.
/// A successful sign-in goes to "/"; the route table then shows the dashboard.
class LoginScreen final : public AuthPage {
    Q_OBJECT
public:
    using Navigate = std::function<void(const QString &path)>;

    LoginScreen(services::AuthService &auth, core::ErrorZone &zone, config::ThemeManager &theme, Navigate navigate,
        QWidget *parent = nullptr);

    /// As the button and Enter in the password field do.
    void submit();
    bool isLoading() const { return m_loading; }

private:
    bool validate();
    [[nodiscard]] QCoro::Task<> signIn(QString identifier, QString password);
    void setLoading(bool loading);

    services::AuthService &m_auth;
    core::ErrorZone &m_zone;
    Navigate m_navigate;
    ErrorBox *m_error;
    AuthField *m_identifier;
    AuthField *m_password;
    SubmitButton *m_button;
    bool m_loading = false;
    bool m_submitted = false;
};

} // namespace quenli::ui::auth
