#include "support/backend_main.h"
#include "support/test_main.h"
#include "tst_gst_room.h"
#include "tst_peer_connection.h"
#include "tst_relayed_room.h"

#include <QCoreApplication>
#include <QUuid>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The gateway signs room tokens with this secret and the double checks them with it.
    qputenv("QUENLI_LIVEKIT_API_SECRET", QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    return quenli::testing::runWithBackend(
        [&] { return quenli::testing::runTestClasses<TestPeerConnection, TestGstRoom, TestRelayedRoom>(argc, argv); });
}
