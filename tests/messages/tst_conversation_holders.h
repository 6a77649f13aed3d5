/*
 * Declares the Qt Test slots that exercise loading, paging, soft reloads and snapshots of
 * conversations.
 */
#pragma once

#include <QObject>

class TestConversationHolders : public QObject {
    Q_OBJECT

private slots:
    /* Qt Test pairs a slot ending in _data with the slot of the same name and runs that one once
       per row, so rename both together. */
    void loadKeepsOnlyTheLatestConversation_data();
    void loadKeepsOnlyTheLatestConversation();
    void failedLoadStopsLoading();
    void loadMoreNeedsConversationPagesAndList();
    void loadMorePutsOlderPageInFront();
    void loadMoreAlwaysClearsItsFlag();
    void messageDeliveredTwiceIsListedOnce();
    void messagesArrivingDuringLoadsAreKept();
    void softReloadKeepsTheNewestPage();
    void softReloadCatchesUpPageByPage();
    void softReloadOverlappingAnOlderPage_data();
    void softReloadOverlappingAnOlderPage();
    void snapshotsTellWhatChanged();
    void keptSnapshotsNeverChange();
    void directMessagesUseTheQuotedPair();
    void olderPagesFetchAuthorsAndReactions();
};
