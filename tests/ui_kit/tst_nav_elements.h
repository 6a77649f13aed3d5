/*
 * Declares Qt Test cases for dialogs, snacks, avatars and a column. Qt Test finds the private
 * slots by name: a slot ending in _data is no case itself but fills the table whose rows the slot
 * of the same name runs through.
 */
#pragma once
#include <QObject>

class TestNavElements : public QObject {
    Q_OBJECT
private slots:
    void dialogEndsWithoutValue_data();
    void dialogEndsWithoutValue();
    void dialogActionRow_data();
    void dialogActionRow();
    void confirmIsTrueOnlyWhenConfirmed();
    void twoQuickSnacksReplaceEachOther();
    void avatar_data();
    void avatar();
    void avatarPictureReplacesTheLetter();
    void avatarDotFollowsItsTable_data();
    void avatarDotFollowsItsTable();
    void presenceDot_data();
    void presenceDot();
    void namesShowAsPlainText();
    void contextMenuRunsTheChoiceAfterClosing();
    void columnReportsDropsBeforeRemoval_data();
    void columnReportsDropsBeforeRemoval();
    void columnInAPageLiftsRowsByTheirHandleOnly();
    void columnFollowsTheGrabbedPointer();
};
