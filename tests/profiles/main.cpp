/*
 * Runs the profile card tests under a QApplication, which widgets need.
 */
#include "support/test_main.h"

#include "tst_profile_cards.h"

#include <QApplication>

QUENLI_TEST_MAIN(QApplication, TestProfileCards)
