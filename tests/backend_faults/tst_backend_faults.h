#pragma once

#include <QObject>

/// Each case cuts the client off its backend (the gateway behind a relay)
/// for 2 s, for 20 s or for good, and checks what the user sees and what
/// the backend stored.
class TestBackendFaults : public QObject {
    Q_OBJECT

private slots:
    void idle_data();
    void idle();
    void idleForGood();
    void send_data();
    void send();
    void sendWhoseAnswerIsLost();
    void upload_data();
    void upload();
    void channelSwitch_data();
    void channelSwitch();
};
