/*
 * Declares the Qt Test slots for the pinned message list.
 */
#pragma once

#include <QObject>

class TestPinnedHolders : public QObject {
    Q_OBJECT

private slots:
    void addPinnedPutsNewPinsInFrontOnce();
    void onlyTheLatestLoadIsShown();
    void failedLoadStopsLoading();
};
