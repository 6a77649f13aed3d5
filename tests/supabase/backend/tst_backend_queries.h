#pragma once
#include <QObject>

// Query shapes against the local gateway, through the service role so the
// shapes themselves are what is tested (row rules have tests of their own).
class TestBackendQueries : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void singleRowRules();
    void profileShapes();
    void friendshipShapes();
    void serverAndChannelShapes();
    void roleBanAndOverrideShapes();
    void messageShapes();
    void reactionInviteAndReadShapes();
    void literalValues_data();
    void literalValues();
    void procedures();

private:
    QString m_ann, m_bob, m_cid;
};
