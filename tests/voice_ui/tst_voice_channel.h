/*
 * Declares six Qt Test cases for the voice channel view; Qt Test runs the private slots in the
 * order given here.
 */
#pragma once

#include <QObject>

class TestVoiceChannel : public QObject {
    Q_OBJECT

private slots:
    void joinPanelFollowsTheSelectedChannel();
    void roomsShowJoiningThenParticipantsCountedOnce();
    void ownDeafenedFlagIsNotOverriddenByPresence();
    void viewJoinsTapsIntoFocusAndKeepsTheOrder();
    void focusFallsToTheFirstTileAsSharesComeAndGo();
    void tilesSurviveTheMediaPathRepeated();
};
