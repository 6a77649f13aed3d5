#pragma once
#include <QObject>

class TestUtcTime : public QObject {
    Q_OBJECT
private slots:
    void parsesForms_data();
    void parsesForms();
    void roundTripsMicrosecondsExactly();
    void ordersByMicrosecond();
    void noZoneIsLocalTime();
    void rejectsGarbage_data();
    void rejectsGarbage();
    void writesBeforeEpoch();
};
