/*
 * Runs the social test classes inside one callable handed to runWithBackend, whose result becomes
 * the exit code.
 */
#include "social_fixture.h"
#include "support/test_main.h"
#include "tst_friend_service.h"
#include "tst_invite_service.h"
#include "tst_notification_settings.h"
#include "tst_profile_privacy.h"
#include "tst_social_holders.h"
#include "tst_unread_service.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    // Made first, so that it exists before the backend run and outlives it.
    QCoreApplication app(argc, argv);
    return quenli::testing::runWithBackend([&] {
        return quenli::testing::runTestClasses<TestFriendService, TestInviteService, TestUnreadService,
            TestNotificationSettings, TestSocialHolders, TestProfilePrivacy>(argc, argv);
    });
}
