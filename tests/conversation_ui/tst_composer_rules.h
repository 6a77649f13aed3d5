/*
 * Declares the tests for the composer's rules, which need no window. Qt Test runs the slots in
 * declared order, and a slot ending in _data fills the table for the test named before that
 * suffix.
 */
#pragma once
#include <QObject>

class TestComposerRules : public QObject {
    Q_OBJECT
private slots:
    void triggerRules_data();
    void triggerRules();
    void hintBarKeepsItsCommandWhileTheNameStays();
    void mentionCandidatesInAChannel();
    void mentionCandidatesInAConversation();
    void slashCandidatesByPrefixInListOrder();
    void insertingAMention_data();
    void insertingAMention();
    void keyTable_data();
    void keyTable();
    void composerModels();
    void counterThresholds_data();
    void counterThresholds();
    void attachmentTypesAndObjectNames_data();
    void attachmentTypesAndObjectNames();
    void stampsRiseWithinOneMillisecond();
    void slashTextAndContent();
    void restoredTextKeepsWhatWasTyped();
};
