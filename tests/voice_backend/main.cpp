/*
 * Runs the voice tests that need a backend; the application object comes first because the tests
 * need its event loop.
 */
#include "support/backend_main.h"
#include "support/test_main.h"
#include "tst_calls.h"
#include "tst_voice_holders.h"
#include "tst_voice_presence.h"

#include <QGuiApplication>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    return quenli::testing::runWithBackend(
        [&] { return quenli::testing::runTestClasses<TestVoicePresence, TestVoiceHolders, TestCalls>(argc, argv); });
}
