/*
 * Declares the Qt Test slots for a web socket client; a slot ending in _data supplies its
 * namesake's rows.
 */
#pragma once
#include <QObject>

class TestWebSocketClient : public QObject {
    Q_OBJECT
private slots:
    void messagesBothWays_data();
    void messagesBothWays();
    void answersPingsAndTakesFragments();
    void closesEitherWay_data();
    void closesEitherWay();
    void failedConnectionsSaySo_data();
    void failedConnectionsSaySo();
};
