/*
 * Declares the private slots that Qt Test runs: initTestCase once before the others,
 * cleanupTestCase once after them, and each slot ending in _data ahead of the slot it supplies
 * with rows. The slots share one SchemaDb, which m_db owns.
 */
#pragma once
#include "schema_db.h"

#include <QObject>
#include <memory>

class TestServers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void newServerHasDefaultRoleFirst();
    void membershipFollowsServerOrder();
    void joining_data();
    void joining();
    void banRemovesMembershipAndNeedsRank();
    void banAndJoinTakeTurns_data();
    void banAndJoinTakeTurns();
    void kickNeedsPermissionAndRank();
    void refusedChangesRaise_data();
    void refusedChangesRaise();
    void displayOrdersKeepTheServersOwnRows();
    void namesAndReasonsAreBounded_data();
    void namesAndReasonsAreBounded();
    void occupiedVoiceChannelKeepsItsType();
    void categoryChangeTouchesServer();
    void invitesAreNotListable();
    void lookupInvite();

private:
    std::unique_ptr<quenli::testing::SchemaDb> m_db;
};
