#include "support/test_main.h"

#include "tst_error_zone.h"
#include "tst_json_row.h"
#include "tst_preferences.h"
#include "tst_secret_mask.h"
#include "tst_utc_time.h"

#include <QApplication>

QUENLI_TEST_MAIN(QApplication, TestUtcTime, TestJsonRow, TestErrorZone, TestPreferences, TestSecretMask)
