/*
 * Runs the sound device tests under a QCoreApplication, without a GUI.
 */
#include "support/test_main.h"
#include "tst_sound_devices.h"

#include <QCoreApplication>

QUENLI_TEST_MAIN(QCoreApplication, TestSoundDevices)
