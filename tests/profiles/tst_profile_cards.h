/*
 * Declares the profile card tests; QTest calls a _data slot first to fill its namesake's rows.
 */
#pragma once
#include <QObject>

class TestProfileCards : public QObject {
    Q_OBJECT
private slots:
    void userCards_data();
    void userCards();
    void actionsFollowTheFriendship_data();
    void actionsFollowTheFriendship();
    void memberSinceIsTheUtcDate();
    void botCards();
    void cardShowsItsModel();
};
