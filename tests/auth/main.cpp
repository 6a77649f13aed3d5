/*
 * Hands the test classes to the shared main macro, with a QCoreApplication, so without a GUI.
 */
#include "support/test_main.h"

#include "tst_auth_service.h"
#include "tst_current_user.h"
#include "tst_presence.h"
#include "tst_storage_service.h"
#include "tst_user_cache.h"

#include <QCoreApplication>

QUENLI_TEST_MAIN(QCoreApplication, TestAuthService, TestStorageService, TestUserCache, TestCurrentUser, TestPresence)
