#include "support/backend_main.h"
#include "support/test_main.h"
#include "tst_video_send.h"

#include <QGuiApplication>
#include <QUuid>

int main(int argc, char **argv)
{
    // A GUI application: screens are numbered as the window system lists them.
    QGuiApplication app(argc, argv);
    // The gateway signs room tokens with this secret and the double checks them with it.
    qputenv("QUENLI_LIVEKIT_API_SECRET", QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    return quenli::testing::runWithBackend([&] { return quenli::testing::runTestClasses<TestVideoSend>(argc, argv); });
}
