/*
 * Builds the entry point for three test classes on a QApplication, which the widgets in the banner
 * tests need.
 */
#include "support/test_main.h"

#include "tst_banners.h"
#include "tst_push_service.h"

#include <QApplication>

QUENLI_TEST_MAIN(QApplication, TestBannerQueue, TestBannerCard, TestPushService)
