#include "support/backend_main.h"
#include "support/test_main.h"

#include "tst_auth_backend.h"
#include "tst_auth_rules.h"
#include "tst_login_screen.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // The screens on fakes first; the backend starts only for the classes that use it.
    int status = quenli::testing::runTestClasses<TestAuthRules, TestLoginScreen, TestSignupScreen>(argc, argv);
    status
        |= quenli::testing::runWithBackend([&] { return quenli::testing::runTestClass<TestAuthBackend>(argc, argv); });
    return status;
}
