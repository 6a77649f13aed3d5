/*
 * Declares the timestamp tests and keeps the earlier TZ value for restoring.
 */
#pragma once
#include <QObject>

class TestTimestamp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void labels_data();
    void labels();

private:
    QByteArray m_oldZone;
};
