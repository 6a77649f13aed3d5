/*
 * Declares a QtTest class with two independent cases and no shared state.
 */
#pragma once

#include <QObject>

class TestComposerDrafts : public QObject {
    Q_OBJECT
private slots:
    void eachConversationKeepsItsOwn();
    void failedSendComesBackBeforeWhatWasTypedSince();
};
