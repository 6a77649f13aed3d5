/*
 * Declares a QObject whose single private slot Qt Test finds and runs as a test.
 */
#pragma once
#include <QObject>

class TestServerPanelBackend : public QObject {
    Q_OBJECT
private slots:
    void extensionPanelFollowsItsBroadcasts();
};
