/*
 * A QObject whose first slot supplies rows to its second.
 */
#pragma once
#include <QObject>

class TestBackendReachability : public QObject {
    Q_OBJECT
private slots:
    void oneFailureNeedsAFailedProbe_data();
    void oneFailureNeedsAFailedProbe();
};
