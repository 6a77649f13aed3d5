/*
 * Declares the Qt Test class for what happens inside a joined room, from muting to publishing
 * rights. The runner calls a slot ending in _data once, then its namesake once per row, so the two
 * names must match exactly or the test runs without its data.
 */
#pragma once

#include <QObject>

class TestVoiceMedia : public QObject {
    Q_OBJECT

private slots:
    void muteAndDeafenSequences_data();
    void muteAndDeafenSequences();
    void unmuteIsRefusedWhenTheMicrophoneFailed();
    void startMutedPublishesTheMicrophoneOnUnmute();
    void deafenSilencesEveryoneAlsoWhoComesLater();
    void cameraOnOffAndFailure();
    void screenSharePresets_data();
    void screenSharePresets();
    void screenShareOfASource_data();
    void screenShareOfASource();
    void screenShareWithoutSourceSharesTheDefaultScreenWithAudio();
    void failedScreenShareIsLoggedAndOff();
    void userVolumesClampStoreAndApply();
    void storedVolumesLoadSkippingBadKeys();
    void talkingFromTheSendingLevel_data();
    void talkingFromTheSendingLevel();
    void activeSpeakersEmitOnce();
    void devicesSwitchOnlyInARoom();
    void publishGrantReadsTheToken_data();
    void publishGrantReadsTheToken();
    void nothingIsPublishedThatTheGrantRefuses();
};
