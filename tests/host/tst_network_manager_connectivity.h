/*
 * Declares a Qt Test class whose slots share one daemon process and an address, prepared once
 * before the tests run.
 */
#pragma once
#include <QObject>

class TestNetworkManagerConnectivity : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void readsStateAndPrimaryConnection_data();
    void readsStateAndPrimaryConnection();
    void followsChangesOncePerChange();
    void withoutABusCannotTell();

private:
    class QProcess *m_daemon = nullptr;
    QString m_address;
};
