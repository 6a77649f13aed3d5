/*
 * Declares the live backend's test slots and the ids that initTestCase stores for them.
 */
#pragma once
#include <QObject>

class TestRealtimeBackend : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void changesFollowTheirFilters();
    void panelBroadcastReachesMembersOnly();
    void tokenFollowsSignOutAndSignIn();
    void restartedGatewayRejoins();
    void removedChannelHearsNothing();

private:
    /* The profile row's id, not the auth user's. */
    QString m_annId;
    QString m_server;
    QString m_c1;
    QString m_c2;
};
