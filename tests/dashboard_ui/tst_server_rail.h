/*
 * Declares the rail, menu and dialog cases as private slots, which QtTest runs in the order of
 * declaration. A slot whose name ends in "_data" is no case of its own: it fills the table for the
 * slot with the same name, which then runs once per row.
 */
#pragma once
#include <QObject>

class TestServerRail : public QObject {
    Q_OBJECT
private slots:
    void followsTheStoredOrder();
    void picturesAskForTheirSize();
    void dragPublishesBeforeTheWriteAndDropInPlaceWritesNothing();
    void tapsWriteTheSelectionInOrder();
    void tilesShowThePressAndTheirNameAbove();
    void serverMenu_data();
    void serverMenu();
    void menuSetsTheNotificationMode();
    void menuOpensTheServerSettings();
    void leavingOrDeletingAServerLeavesItsVoiceRoomAtOnce_data();
    void leavingOrDeletingAServerLeavesItsVoiceRoomAtOnce();
    void inviteCodeText_data();
    void inviteCodeText();
    void deleteNeedsTheWord_data();
    void deleteNeedsTheWord();
    void inviteExpiryLabels_data();
    void inviteExpiryLabels();
    void suggestionsLeaveOutMembersChosenAndPending();
    void suggestionListHeight_data();
    void suggestionListHeight();
    void inviteDialogSendsToEachAndKeepsTheChoiceOnFailure();
    void inviteDialogLocksTheLifetimeWhileACodeShows();
};
