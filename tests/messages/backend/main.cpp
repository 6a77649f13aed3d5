/*
 * Runs the message service tests with one service key session installed as privileged()
 * throughout. The pointer is cleared before the session is destroyed, so it never outlives its
 * target.
 */
#include "message_backend.h"
#include "support/test_main.h"
#include "tst_message_service.h"

#include <QCoreApplication>

#include <memory>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return quenli::testing::runWithBackend([&] {
        auto service = std::make_unique<quenli::testing::BackendSession>(quenli::testing::backend().serviceKey());
        quenli::testing::setPrivileged(service.get());
        const int status = quenli::testing::runTestClasses<TestMessageService>(argc, argv);
        quenli::testing::setPrivileged(nullptr);
        return status;
    });
}
