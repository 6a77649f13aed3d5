#include "support/test_main.h"
#include "tst_http_server.h"
#include "tst_request_auth.h"

QUENLI_TEST_MAIN(QCoreApplication, TestHttpServer, TestRequestAuth)
