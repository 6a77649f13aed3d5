#pragma once

#include <QObject>

/// Frames on their way from a streaming thread to a video track, and RTP
/// decoded into them.
class TestVideoFrames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void undeliveredFramesGiveWayToTheNewest();
    void noFrameReachesATrackThatIsGone();
    void disabledSlotDropsFrames();
    void rtpBecomesFramesOfItsSizeAndColour_data();
    void rtpBecomesFramesOfItsSizeAndColour();
};
