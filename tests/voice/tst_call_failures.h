/*
 * Declares three tests of calls whose backend writes fail.
 */
#pragma once

#include <QObject>

class TestCallFailures : public QObject {
    Q_OBJECT

private slots:
    void aFailedRingWriteKeepsTheCallWithoutRinging();
    void aFailedEndStillLeavesTheRoomThenFails();
    void aFailedTimeOutWriteIsIgnored();
};
