/*
 * Hands the seven voice test classes and a `QGuiApplication` to the shared test main, so they run
 * as one program.
 */
#include "support/test_main.h"
#include "tst_call_failures.h"
#include "tst_fake_media.h"
#include "tst_lazy_media.h"
#include "tst_voice_connection.h"
#include "tst_voice_media.h"
#include "tst_voice_presence_entry.h"
#include "tst_voice_sounds.h"

#include <QGuiApplication>

QUENLI_TEST_MAIN(QGuiApplication, TestVoiceSounds, TestFakeMedia, TestLazyMedia, TestVoiceConnection, TestVoiceMedia,
    TestVoicePresenceEntry, TestCallFailures)
