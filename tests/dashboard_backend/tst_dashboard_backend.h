#pragma once

#include <QObject>

class TestDashboardBackend : public QObject {
    Q_OBJECT

private slots:
    void messageElsewhereMarksUnread();
    void toastNamesTheServerOfAnInvite();
    void lostMembershipClearsTheSelection();
    void hidingOverrideClosesTheOpenChannel();
    void messageDuringAnOutageAppearsAfterTheRejoin();
    void staleVoiceRowGoesAtStart();
};
