/*
 * Qt Test runs these private slots as tests in declaration order.
 */
#pragma once

#include <QObject>

class TestCardsBackend : public QObject {
    Q_OBJECT

private slots:
    void inviteCardsLookUpAndJoin();
    void pinnedPanelFollowsRowsAndUnpins();
    void downloadOfAMissingFileFails();
};
