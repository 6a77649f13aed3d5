/*
 * Declares the Qt Test class whose five private slots the framework runs in declaration order.
 */
#pragma once

#include <QObject>

class TestConversationBackend : public QObject {
    Q_OBJECT

private slots:
    void listFollowsPagesFeedAndSwitches();
    void reactionsShowAtOnceAndFollowTheBackend();
    void refusedReactionComesBackWithTheReason();
    void editAndDeleteFromTheRow();
    void directMessageRowsReactAndPin();
};
