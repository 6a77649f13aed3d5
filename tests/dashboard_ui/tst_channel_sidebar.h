/*
 * Declares the Qt Test cases for the channel sidebar. Qt Test runs the private slots as tests in
 * declaration order; a slot ending in _data is no test itself but fills the table whose rows its
 * namesake runs through, and the other slots run once.
 */
#pragma once
#include <QObject>

class TestChannelSidebar : public QObject {
    Q_OBJECT
private slots:
    void flatOrder_data();
    void flatOrder();
    void mutedAndUnread_data();
    void mutedAndUnread();
    void drops_data();
    void drops();
    void mergedOrder_data();
    void mergedOrder();
    void headerAndListMenus();
    void categoryMoves_data();
    void categoryMoves();
    void channelMenus();
    void namesWorthWriting();

    void dragMovesAndWritesTheOrder();
    void withoutManageChannelsNothingMoves();
    void headersCollapseAndAddChannels();
    void voiceTaps();
    void voiceTapWithoutConnectSaysSo();
    void deletingTheOpenChannelClearsTheSelectionFirst();
    void permissionsEntryOpensTheChannelsOverrides();
    void permissionsEntryTellsWhyTheServerRefuses();
    void serverOverrideRowsAreInert();
    void rowsPaintTheirMarks();
    void categoryMenuMovesAndRenames();
    void openingAChannelClosesTheDrawer();
};
