/*
 * Runs the three extension test classes inside runWithBackend, whose result becomes the exit code;
 * the application object is created first and outlives them.
 */
#include "social_fixture.h"
#include "support/test_main.h"
#include "tst_extension_feed.h"
#include "tst_extension_holders.h"
#include "tst_marketplace.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return quenli::testing::runWithBackend([&] {
        return quenli::testing::runTestClasses<TestExtensionHolders, TestExtensionFeed, TestMarketplace>(argc, argv);
    });
}
