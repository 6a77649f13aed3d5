#include "support/test_main.h"
#include "tst_peer_connection.h"

#include <QCoreApplication>

QUENLI_TEST_MAIN(QCoreApplication, TestPeerConnection)
