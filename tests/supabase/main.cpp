/*
 * Builds one test program from six test classes under a QCoreApplication, so none of them can rely
 * on GUI facilities.
 */
#include "support/test_main.h"

#include "tst_auth_session.h"
#include "tst_backend_reachability.h"
#include "tst_network_transport.h"
#include "tst_postgrest_results.h"
#include "tst_request_shapes.h"
#include "tst_secret_store.h"

#include <QCoreApplication>

QUENLI_TEST_MAIN(QCoreApplication, TestRequestShapes, TestPostgrestResults, TestAuthSession, TestSecretStore,
    TestNetworkTransport, TestBackendReachability)
