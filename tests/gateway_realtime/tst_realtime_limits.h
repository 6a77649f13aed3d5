#pragma once

#include <QObject>

class TestRealtimeLimits : public QObject {
    Q_OBJECT
private slots:
    void silentClientIsClosed();
    void clientThatStopsReadingIsDropped();
};
