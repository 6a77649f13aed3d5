/*
 * Declares the card tests as private slots, which Qt Test runs one by one in the order they are
 * declared. A slot ending in _data runs before the test of the same name and fills its table, so
 * the two must be renamed together.
 */
#pragma once

#include <QObject>

class TestCards : public QObject {
    Q_OBJECT

private slots:
    void embedColours_data();
    void embedColours();
    void embedFieldRows_data();
    void embedFieldRows();
    void slashCardTexts_data();
    void slashCardTexts();
    void botEmbedIsPaintedInTheRow();
    void embedPicturesLoadOnlyOverHttp_data();
    void embedPicturesLoadOnlyOverHttp();
    void userCardHasNoSpaceUnderALoneTitle();
    void inviteCardModels_data();
    void inviteCardModels();
    void inviteCardsLookUpOncePerMessageAndCode();
    void lateInviteResultsAreDropped();
    void attachmentClickOpensTheViewer();
    void viewerZoomSteps();
    void downloadTargets_data();
    void downloadTargets();
    void viewerDownloadsOnceAndSaves();
    void downloadAsksTheSaveDialog();
    void viewerClosesByItsRules();
    void viewerSwapsInTheFullSizeImage();
    void lateFullSizeAfterCloseTouchesNothing();
    void conversationLooks();
};
