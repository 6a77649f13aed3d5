/*
 * Declares the push service tests. Slots ending in "_data" fill the table for the slot of the same
 * name, which Qt Test then runs once per row.
 */
#pragma once

#include <QObject>

class TestPushService : public QObject {
    Q_OBJECT
private slots:
    void feedsRaiseCountedToasts();
    void modePairs_data();
    void modePairs();
    void textRules_data();
    void textRules();
    void directMessageRules_data();
    void directMessageRules();
    void withoutToastsNothingIsAsked_data();
    void withoutToastsNothingIsAsked();
    void callToast();
    void clickRoutesThePayload_data();
    void clickRoutesThePayload();
    void startedByAClickOpensItsConversation();
    void cleanupForgetsTheUser();
    void letterImages_data();
    void letterImages();
};
