/*
 * Declares the backend sign-in tests; the avatar helper is no slot, so Qt Test does not run it by
 * itself.
 */
#pragma once

#include <QObject>

class TestSignInBackend : public QObject {
    Q_OBJECT

private slots:
    void emailAndUserNameSignIn();
    void rejectedUserNameSignIn_data();
    void rejectedUserNameSignIn();
    void avatarUploadAndRemoval();

private:
    void checkAvatarUploadAndRemoval();
};
