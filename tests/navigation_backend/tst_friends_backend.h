/*
 * Declares the friends page tests as private slots for Qt Test.
 */
#pragma once
#include <QObject>

class TestFriendsBackend : public QObject {
    Q_OBJECT
private slots:
    void countsSortingAndTheOnlineRule();
    void requestsAnsweredChangeTheRows();
    void addFriendSearchesAndSendsToTheNamedUser();
};
