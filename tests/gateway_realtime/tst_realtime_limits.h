/*
 * Declares a Qt Test class for limits on realtime sockets; each `_data` slot fills the table for
 * its namesake.
 */
#pragma once

#include <QObject>

class TestRealtimeLimits : public QObject {
    Q_OBJECT
private slots:
    void silentClientIsClosed();
    void clientThatStopsReadingIsDropped();
    void frameOverTheLimitClosesWith1009_data();
    void frameOverTheLimitClosesWith1009();
    void announcedFrameOverTheLimitClosesWith1009_data();
    void announcedFrameOverTheLimitClosesWith1009();
};
