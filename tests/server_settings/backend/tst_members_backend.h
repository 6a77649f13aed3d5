/*
 * Declares the slots Qt Test runs, in this order, for member rows, dialogs, presence and refused
 * writes.
 */
#pragma once

#include <QObject>

class TestMembersBackend : public QObject {
    Q_OBJECT
private slots:
    void membersSectionActsByRank();
    void ownerTransfersFromTheirOwnRow();
    void roleDialogOffersLowerRolesAndTicksAfterTheWrite();
    void kickAndBanFromTheSection();
    void memberListGroupsAndFollowsPresence();
    void moderationWritesAreRefusedOverRest();
};
