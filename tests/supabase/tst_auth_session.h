/*
 * A QObject whose private slots Qt Test runs as test cases, in the order declared. The two slots
 * ending in _data are not cases themselves: each fills the table for the slot that shares its
 * name.
 */
#pragma once
#include <QObject>

class TestAuthSession : public QObject {
    Q_OBJECT
private slots:
    void storedSessionPresentBeforeAnyReply();
    void startWithoutStoredSession();
    void unusableStoredValueIsDiscarded();
    void headersFollowTheSession();
    void expiredTokenRefreshedBeforeNextRequest();
    void concurrentRequestsShareOneRefresh();
    void failedRefreshKeepsSession_data();
    void failedRefreshKeepsSession();
    void transientRefreshFailureIsRetried_data();
    void transientRefreshFailureIsRetried();
    void refusedRefreshOfExpiredSessionSignsOut();
    void tickerRefreshesAheadOfExpiry();
    void signInUpdateAndSignOut();
    void signOutClearsEvenWhenServerFails();
    void signUpWithoutSessionAnnouncesNothing();
    void sessionSurvivesRestart();
    void logHoldsNoSecrets();
};
