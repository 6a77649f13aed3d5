/*
 * Declares two Qt Test classes whose private slots run as test cases. Qt Test calls a slot ending
 * in _data first, and its rows then drive the slot of the same name without that suffix.
 */
#pragma once

#include <QObject>

class TestVersionRules : public QObject {
    Q_OBJECT
private slots:
    void newer_data();
    void newer();
    void manifest_data();
    void manifest();
};

class TestUpdateCheck : public QObject {
    Q_OBJECT
private slots:
    void laterSilencesThatLabelOnly();
    void nothingShownWithoutANewerOffer_data();
    void nothingShownWithoutANewerOffer();
    void checkInFlightEndsWithTheService();
    void closedDialogDismissesNothing();
    void overlappingChecksShowOneDialog();
    void goneBeforeTheDialog();
    void downloadsAndHandsOver_data();
    void downloadsAndHandsOver();
    void failedDownloadClosesTheProgress_data();
    void failedDownloadClosesTheProgress();
    void periodicChecks();
};
