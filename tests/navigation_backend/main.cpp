/*
 * Runs the navigation test classes inside runWithBackend, whose result becomes the exit code. The
 * QApplication is made first because the tests create widgets, and it outlives the whole run.
 */
#include "support/backend_main.h"
#include "support/test_main.h"
#include "tst_channel_sidebar_backend.h"
#include "tst_friends_backend.h"
#include "tst_home_backend.h"
#include "tst_server_dialogs_backend.h"
#include "tst_server_panel_backend.h"
#include "tst_user_panel_backend.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return quenli::testing::runWithBackend([&] {
        return quenli::testing::runTestClasses<TestServerDialogsBackend, TestChannelSidebarBackend,
            TestUserPanelBackend, TestServerPanelBackend, TestHomeBackend, TestFriendsBackend>(argc, argv);
    });
}
