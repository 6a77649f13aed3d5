/*
 * Runs the listed test classes in one program under a QApplication, which the widgets they build
 * need in order to exist.
 */
#include "support/test_main.h"

#include "tst_kit_widgets.h"
#include "tst_menu_and_picker.h"
#include "tst_nav_elements.h"
#include "tst_network_image_cache.h"
#include "tst_overlay_layer.h"
#include "tst_snapshot_list_model.h"
#include "tst_window_input.h"

#include <QApplication>

QUENLI_TEST_MAIN(QApplication, TestSnapshotListModel, TestOverlayLayer, TestKitWidgets, TestNetworkImageCache,
    TestNavElements, TestMenuAndPicker, TestWindowInput)
