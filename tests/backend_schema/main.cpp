#include "backend_fixture.h"
#include "support/local_backend.h"
#include "support/test_main.h"

#include "tst_accounts.h"
#include "tst_channel_permissions.h"
#include "tst_friendships.h"
#include "tst_messages.h"
#include "tst_migrations.h"
#include "tst_read_state.h"
#include "tst_roles_and_extensions.h"
#include "tst_servers.h"
#include "tst_storage_policies.h"

#include <QCoreApplication>

namespace quenli::testing {
namespace {
LocalBackend *g_backend = nullptr;
}

LocalBackend &schemaBackend()
{
    return *g_backend;
}

} // namespace quenli::testing

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // One cluster for every class: starting one costs a couple of seconds.
    quenli::testing::LocalBackend backend({ .demo = false, .dbOnly = true });
    if (!backend.isRunning()) {
        qCritical("local backend: %s", qPrintable(backend.errorString()));
        return 1;
    }
    quenli::testing::g_backend = &backend;
    return quenli::testing::runTestClasses<TestMigrations, TestAccounts, TestFriendships, TestServers,
        TestChannelPermissions, TestRolesAndExtensions, TestMessages, TestReadState, TestStoragePolicies>(argc, argv);
}
