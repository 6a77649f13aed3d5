/*
 * Declares tests that share no state; each _data slot feeds the slot named without it.
 */
#pragma once
#include <QObject>

class TestAuthTokens : public QObject {
    Q_OBJECT
private slots:
    void refreshTokensAreRandomAndHashed();
    void refreshTokenShape_data();
    void refreshTokenShape();
    void errorBodyFollowsApiVersion_data();
    void errorBodyFollowsApiVersion();
    void callRoom_data();
    void callRoom();
};
