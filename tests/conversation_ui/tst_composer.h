/*
 * Declares the composer's Qt Test cases. Qt Test runs the private slots in declared order, and the
 * _data slot supplies rows to the test it is named after.
 */
#pragma once
#include <QObject>

class TestComposer : public QObject {
    Q_OBJECT
private slots:
    void mentionPopupFloatsAboveTheInputAndNeverTakesFocus();
    void tabCompletesTheHighlightedMention();
    void slashPopupCompletesThenSends();
    void slashPopupWhileCommandsLoad();
    void lineBreakAndLengthLimits();
    void failedSendPutsTextAndFilesBack();
    void draftsOutliveTheComposer();
    void keysActAsTheTableSays_data();
    void keysActAsTheTableSays();
    void opensWithTheKeyboard();
    void gatingAndReplyBarFollowTheModel();
};
