#pragma once

#include <QObject>

class TestDashboardBackend : public QObject {
    Q_OBJECT

private slots:
    void messageElsewhereMarksUnread();
    void toastNamesTheServerOfAnInvite();
    void lostMembershipClearsTheSelection();
    void hidingOverrideClosesTheOpenChannel();
    void roleChangesReachTheMemberLive();
    void messageDuringAnOutageAppearsAfterTheRejoin();
    void staleVoiceRowGoesAtStart();
};
