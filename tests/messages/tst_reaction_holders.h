/*
 * Declares the Qt Test slots for optimistic, fed and loaded reactions per message.
 */
#pragma once

#include <QObject>

class TestReactionHolders : public QObject {
    Q_OBJECT

private slots:
    void realRowTakesThePlaceOfTheOptimisticOne();
    void optimisticChangesPublishOnlyChanges();
    void loadMarksEveryRequestedMessageLoaded();
    void failedLoadLeavesTheMapAlone();
};
