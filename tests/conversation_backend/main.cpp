/*
 * Runs the three test classes with a backend, inside one QApplication that outlives them, and
 * returns the result as exit code.
 */
#include "support/backend_main.h"
#include "support/test_main.h"
#include "tst_cards_backend.h"
#include "tst_composer_backend.h"
#include "tst_conversation_backend.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return quenli::testing::runWithBackend([&] {
        return quenli::testing::runTestClasses<TestConversationBackend, TestComposerBackend, TestCardsBackend>(
            argc, argv);
    });
}
