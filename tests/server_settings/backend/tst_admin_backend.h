#pragma once

#include <QObject>

/// The overrides dialog, the bans section and the ownership transfer of a
/// signed-in user of the local backend, and the rules the backend keeps
/// for the same writes sent by hand.
class TestAdminBackend : public QObject {
    Q_OBJECT

private slots:
    void overridesSaveInOrderAndKeepBitsWithoutARow();
    void refusedOverrideKeepsBothEntriesPending();
    void overridesLoadAgainOnEveryOpening();
    void bansAreListedWithReasonAndLifted();
    void transferHandsTheServerToTheChosenMember();
    void adminWritesWithoutTheRightAreRefused();
};
