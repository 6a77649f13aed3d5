/*
 * Declares the account tests as private slots, which Qt Test finds and runs in this order; the
 * throttling and expiry tests leave the shared clock advanced.
 */
#pragma once
#include "gateway_fixture.h"

#include <QObject>

class TestAuthService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void signUpGivesSessionAndProfile();
    void signUpRefusals_data();
    void signUpRefusals();
    void wrongPasswordAndUnknownEmailLookAlike();
    void unknownEmailStillRunsThePasswordCheck();
    void refreshRotatesAndRefusesOldTokens();
    void accessTokenExpires();
    void userReadAndPasswordChange();
    void logoutEndsTheSession();
    void restReadsFollowTheTokenItself();
    void passwordSignInIsThrottled();
    void passwordsAreHashedAtCostTen();

private:
    /* Created in initTestCase and shared by the tests after it. */
    std::unique_ptr<quenli::testing::GatewayFixture> m_fixture;
};
