/*
 * Declares a Qt Test class whose slots ending in _data supply rows to their namesakes.
 */
#pragma once
#include <QObject>

class TestRequestShapes : public QObject {
    Q_OBJECT
private slots:
    void matchesGolden_data();
    void matchesGolden();
    void addresses_data();
    void addresses();
    void publicAddresses_data();
    void publicAddresses();
    void observerSeesWhatIsSent();
};
