/*
 * Declares the Qt Test slots for a user cache; the `_data` slot supplies the rows for the slot of
 * the same name without that suffix.
 */
#pragma once

#include <QObject>

class TestUserCache : public QObject {
    Q_OBJECT

private slots:
    void fetchAsksOnlyForUncachedUsers();
    void fetchManyAsksTogetherForMissingIds();
    void aFriendsListAsksAgainForAFailedUserOnly();
    void bulkUpdateReplacesOnlyOnLaterLastSeen();
    void updateFromJsonKeepsOwnStatus();
    void refreshStatusesUpdatesAllButSkipped();
    void refreshStatusesIsAllOrNothing();
    void refreshStatusesAsksInBatches_data();
    void refreshStatusesAsksInBatches();
};
