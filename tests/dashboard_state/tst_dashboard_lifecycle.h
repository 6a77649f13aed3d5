#pragma once

#include <QObject>

class TestDashboardLifecycle : public QObject {
    Q_OBJECT

private slots:
    void focusGainMarksTheOpenViewRead();
    void lifecycleMapping_data();
    void lifecycleMapping();
    void navigationFromToastAndBanner();
    void callToastFollowsTheRingingCall();
    void reconnectReloads();
    void updateTimerRunsWhileTheScreenLives();
};
