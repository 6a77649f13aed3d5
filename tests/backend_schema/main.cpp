/*
 * Runs the listed schema test classes one after another in a single process, under a
 * QCoreApplication because they need no window. The run happens inside the callback given to
 * runWithBackend, so the cluster is there for all of them, and what runWithBackend returns becomes
 * the exit code.
 */
#include "support/backend_main.h"
#include "support/test_main.h"

#include "tst_accounts.h"
#include "tst_channel_permissions.h"
#include "tst_channel_resolution.h"
#include "tst_friendships.h"
#include "tst_messages.h"
#include "tst_migrations.h"
#include "tst_override_rights.h"
#include "tst_rank_table.h"
#include "tst_read_state.h"
#include "tst_roles_and_extensions.h"
#include "tst_servers.h"
#include "tst_storage_policies.h"
#include "tst_text_limits.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // One cluster for every class: starting one costs a couple of seconds.
    return quenli::testing::runWithBackend({ .demo = false, .dbOnly = true }, [&] {
        return quenli::testing::runTestClasses<TestMigrations, TestAccounts, TestFriendships, TestServers,
            TestChannelPermissions, TestChannelResolution, TestOverrideRights, TestRankTable, TestRolesAndExtensions,
            TestMessages, TestReadState, TestStoragePolicies, TestTextLimits>(argc, argv);
    });
}
