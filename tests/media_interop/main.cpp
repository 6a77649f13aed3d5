#include "support/backend_main.h"
#include "support/test_main.h"
#include "tst_interop.h"

#include <QApplication>
#include <QUuid>

#include <gst/gst.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    gst_init(&argc, &argv);
    // The gateway signs room tokens with this secret and the double checks them with it.
    qputenv("QUENLI_LIVEKIT_API_SECRET", QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    return quenli::testing::runWithBackend([&] { return quenli::testing::runTestClasses<TestInterop>(argc, argv); });
}
