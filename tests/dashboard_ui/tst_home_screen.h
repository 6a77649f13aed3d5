/*
 * Declares the home screen tests: the first group runs on the whole dashboard screen, the second
 * on the add-friend dialog alone.
 */
#pragma once
#include <QObject>

class TestHomeScreen : public QObject {
    Q_OBJECT
private slots:
    void sidebarOpensConversationsAndTheFriendsPage();
    void conversationMenuMutesAndAsksBeforeRemoving();
    void friendsPageAnswersRequestsWithoutAsking();

    void searchWaitsForTheSecondCharacterAndThePause();
    void pickedSuggestion_data();
    void pickedSuggestion();
    void blankTextAndEnterSendNothing();
    void suggestionsLeaveTheButtonsInReach();
};
