/*
 * Runs the five listed test classes in one console program on a QCoreApplication, without GUI
 * support.
 */
#include "support/test_main.h"

#include "tst_content_segments.h"
#include "tst_friendly_error.h"
#include "tst_markup.h"
#include "tst_text_limit.h"
#include "tst_timestamp.h"

#include <QCoreApplication>

QUENLI_TEST_MAIN(QCoreApplication, TestContentSegments, TestMarkup, TestFriendlyError, TestTimestamp, TestTextLimit)
