/*
 * Qt Test slots for desktop toasts, sharing one child process and one address as members.
 */
#pragma once
#include <QObject>

class TestFreedesktopToasts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void showReplaceClickAndRemove();
    void withoutABusToastsAreDropped();

private:
    class QProcess *m_daemon = nullptr;
    QString m_address;
};
