/*
 * Builds one test program out of ten suites by passing their classes to a macro, along with
 * QCoreApplication, so none of them has a GUI application.
 */
#include "support/test_main.h"
#include "tst_db_layer.h"
#include "tst_http_server.h"
#include "tst_read_plans.h"
#include "tst_request_auth.h"
#include "tst_rest_client_shapes.h"
#include "tst_rest_concurrency.h"
#include "tst_rest_hostile_input.h"
#include "tst_rest_reads.h"
#include "tst_rest_writes.h"
#include "tst_verified_tokens.h"

QUENLI_TEST_MAIN(QCoreApplication, TestHttpServer, TestRequestAuth, TestDbLayer, TestRestReads, TestRestWrites,
    TestRestHostileInput, TestRestClientShapes, TestRestConcurrency, TestVerifiedTokens, TestReadPlans)
