/*
 * Declares a QObject whose private slots Qt Test runs in declared order, one test each, with no
 * data tables or set-up hooks.
 */
#pragma once

#include <QObject>

class TestAdminModels : public QObject {
    Q_OBJECT

private slots:
    void overrideRowsFollowTheChannelType();
    void tapsCycleAndRecordPendingChanges();
    void savedPendingKeepsWhatChangedMeanwhile();
    void offeredRolesFollowRank();
    void dialogBodyFollowsSelectionAndLoad();
    void transferSearchMatchesAndPlacesSuggestions();
    void transferNeedsMemberAndWord();
    void bansShowNameAndReason();
};
