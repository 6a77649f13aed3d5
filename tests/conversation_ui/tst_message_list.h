/*
 * Declares the slots of a Qt Test class for the message list: how rows keep identity, redraw,
 * page, scroll and follow the reader's focus. Qt Test runs the private slots in the order they
 * stand here, so moving one changes the run order.
 */
#pragma once
#include <QObject>

class TestMessageList : public QObject {
    Q_OBJECT
private slots:
    void rowsKeepTheirIdentityThroughEveryChange();
    void onlyRowsShowingAChangedUserRedraw();
    void rowsDescribeWhatTheyShow();
    void answersToAMessageRemovedInASyncShowItGone();
    /* A slot ending in `_data` fills a table before the test of the same name runs once for each
       row. The two names must match, or the test finds no table to fetch from. */
    void attachmentsGoFromPlaceholderToFittedImage_data();
    void attachmentsGoFromPlaceholderToFittedImage();
    void aFailedAddressIsAskedForAgainWhenItsRowReturns();
    void linksAndMentionsAreAnchors();
    void longTokensWrapInsteadOfWideningTheList();
    void pagingAsksOnceNearTheTop();
    void newMessagesKeepTheViewWhereItIs();
    void longListsMeasureOnlyTheRowsShown();
    void scrollingUpDropsTheFocusOnlyWhenNarrow_data();
    void scrollingUpDropsTheFocusOnlyWhenNarrow();
    void changesRepaintOnlyWhatMoved();
    void aRowPaintedAgainShowsWhatChanged_data();
    void aRowPaintedAgainShowsWhatChanged();
    void theScrollBarRepaintsOnlyWhenItsHandleMoves();
    void aScrollBarFollowingTheEndOfAVeryLongListStaysAsPainted_data();
    void aScrollBarFollowingTheEndOfAVeryLongListStaysAsPainted();
    void screenReadersSeeEveryRow();
    void aShortConversationSitsAtTheFoot();
    void ownNewMessageIsBroughtIntoView();
    void theWheelPagesToTheOldestMessage();
    void aReturningReaderSeesNoStalePixels();
    void authorNamesFollowRoleColours();
    void rowsFarOutOfViewShowWhatChangedWhenScrolledBack_data();
    void rowsFarOutOfViewShowWhatChangedWhenScrolledBack();
};
