/*
 * Hands three test classes to one entry point with QApplication, which widgets need.
 */
#include "support/test_main.h"

#include "tst_panel_description.h"
#include "tst_panel_renderer.h"
#include "tst_server_panel.h"

#include <QApplication>

QUENLI_TEST_MAIN(QApplication, TestPanelDescription, TestPanelRenderer, TestServerPanel)
