/*
 * Declares the auth tests as private slots, run in declaration order by QTest.
 */
#pragma once
#include <QObject>

class TestBackendAuth : public QObject {
    Q_OBJECT
private slots:
    void signUpSignInAndOut();
    void userNameSignInThroughFunction();
    void expiredTokenIsRefreshedBeforeTheRequest();
    void sessionSurvivesRestartOutsidePreferences();
};
