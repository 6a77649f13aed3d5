/*
 * Declares the Qt Test slots covering access tokens on realtime channels; refusedToken_data fills
 * the table for refusedToken.
 */
#pragma once
#include <QObject>

class TestRealtimeAuth : public QObject {
    Q_OBJECT
private slots:
    void tokenFollowsTheSession();
    void tokenSentOnlyWhenChanged();
    void joinRefusedForItsTokenRetriesWithTheNext();
    void refusedToken_data();
    void refusedToken();
};
