/*
 * Qt Test runs these private slots in declaration order, each with its own fixture.
 */
#pragma once

#include <QObject>

class TestCurrentUser : public QObject {
    Q_OBJECT

private slots:
    void startWithoutSessionClearsLoadingNextTurn();
    void startWithStoredSessionShowsUserAfterFetch();
    void failedProfileFetchStillClearsLoading();
    void everySessionEventPublishesNewUser();
};
