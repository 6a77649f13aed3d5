#include "support/backend_main.h"
#include "support/test_main.h"
#include "tst_call_media.h"

#include <QApplication>
#include <QUuid>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The gateway signs room tokens with this secret and the double checks them with it.
    qputenv("QUENLI_LIVEKIT_API_SECRET", QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    return quenli::testing::runWithBackend([&] { return quenli::testing::runTestClasses<TestCallMedia>(argc, argv); });
}
