/*
 * Hands the seven voice UI test classes to one test entry point built on QApplication, which
 * widget tests need.
 */
#include "support/test_main.h"
#include "tst_call_controls.h"
#include "tst_direct_call.h"
#include "tst_incoming_call.h"
#include "tst_screen_share_picker.h"
#include "tst_voice_channel.h"
#include "tst_voice_strip.h"
#include "tst_voice_tiles.h"

#include <QApplication>

QUENLI_TEST_MAIN(QApplication, TestCallControls, TestDirectCall, TestIncomingCall, TestVoiceTiles, TestVoiceChannel,
    TestVoiceStrip, TestScreenSharePicker)
