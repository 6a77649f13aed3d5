/*
 * Declares the test cases of the login and signup screens: what empty, refused or repeated submits
 * do, how the fields treat their input and where the focus goes. QTest runs the private slots as
 * cases.
 */
#pragma once

#include <QObject>

class TestLoginScreen : public QObject {
    Q_OBJECT
private slots:
    void emptySubmitSendsNothing();
    void sendsTrimmedIdentifierAndRawPassword();
    void passwordDropsWhitespaceWhenTypedOrPasted();
    void pendingShowsSpinnerAndRefusesSecondSubmit();
    void refusedUsernameShowsInlineError();
    void passwordToggle();
    void linkGoesToSignup();
    void textSizedInPixels();
    void firstEmptyFieldTakesTheFocus();
};

class TestSignupScreen : public QObject {
    Q_OBJECT
private slots:
    void emptySubmitShowsEveryRule();
    void usernameFieldLimits();
    void successWithoutSessionShowsDoneView();
    void failureKeepsTheTexts();
    void firstEmptyFieldTakesTheFocus();
};
