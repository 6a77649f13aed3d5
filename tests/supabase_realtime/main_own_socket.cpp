/*
 * Runs the channel and recovery tests in one program under QCoreApplication.
 */
#include "support/test_main.h"

#include "tst_realtime_channels.h"
#include "tst_realtime_recovery.h"

#include <QCoreApplication>

QUENLI_TEST_MAIN(QCoreApplication, TestRealtimeChannels, TestRealtimeRecovery)
