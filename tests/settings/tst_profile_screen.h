/*
 * Declares the tests as private slots, which Qt Test finds through the meta-object and calls in
 * turn.
 */
#pragma once

#include <QObject>

/// The profile editor through its wiring, over a scripted backend.
class TestProfileScreen : public QObject {
    Q_OBJECT

private slots:
    void closingWithoutEditsSendsNothing();
    void everyCloseRequestSavesFirst();
    void aSaveThatFailsSaysWhyAndClosingAgainLetsGo();
    // Qt Test pairs this with the test of the same name without `_data`, so rename both together.
    void passwordDialogChecksInOrder_data();
    void passwordDialogChecksInOrder();
    void passwordFieldsDropPastedWhitespace();
    void fieldsCountCharactersAsTheyAreSeen();
    void aRefusedPasswordStaysInTheDialog();
    void aWrongCurrentPasswordChangesNothing();
    void privacyShowsAtOnceEvenWhenTheWriteFails();
    void avatarSheetOffersRemovalOnlyWithAnAvatar();
};
