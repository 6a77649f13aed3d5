/*
 * Runs the video frame tests on a QCoreApplication, with no GUI.
 */
#include "support/test_main.h"
#include "tst_video_frames.h"

#include <QCoreApplication>

QUENLI_TEST_MAIN(QCoreApplication, TestVideoFrames)
