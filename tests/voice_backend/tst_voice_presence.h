/*
 * Declares the voice presence tests; Qt Test runs the private slots in the order they are declared
 * here.
 */
#pragma once

#include <QObject>

class TestVoicePresence : public QObject {
    Q_OBJECT

private slots:
    void twoClientsMeetWithTheirTokensIdentity();
    void joinedChannelListsItsParticipantsSortedById();
    void movingShowsTheOwnEntryInTheNewChannelOnly();
    void leavingDeletesTheRowOnce();
    void aRowLeftByAnEarlierRunLeavesTheListsAtOnce();
    void theObservedChannelsFollowTheServerAndTheRoom();
};
