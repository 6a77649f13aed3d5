#pragma once

#include <QObject>

/// The two pages behind the real routes, against the local backend.
class TestAuthBackend : public QObject {
    Q_OBJECT
private slots:
    void signUpCreatesTheAccountAndSignsIn();
    void takenUsernameIsShownOnTheForm();
    void signInByUsername();
};
