/*
 * Declares the slots, run in this order, that check where simulated input lands.
 */
#pragma once

#include <QObject>

class TestWindowInput : public QObject {
    Q_OBJECT
private slots:
    void aClickGoesToWhatIsOnTop();
    void movesAndTheReleaseFollowThePress();
    void theWheelGoesToTheControlUnderThePointerOrItsPage();
    void keysAndTextReachTheFocus();
};
