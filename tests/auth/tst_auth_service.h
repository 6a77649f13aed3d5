/*
 * Declares the sign-in tests; Qt Test feeds each one from the "_data" slot of its name.
 */
#pragma once

#include <QObject>

class TestAuthService : public QObject {
    Q_OBJECT

private slots:
    void usernameRejections_data();
    void usernameRejections();
    void usernameSignInEstablishesSession();
    void usernameNetworkFailurePassesThrough();
    void emailIdentifiersNeverCallLogin_data();
    void emailIdentifiersNeverCallLogin();
};
