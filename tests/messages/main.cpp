/*
 * Hands five test classes to one test program built on QCoreApplication, so they run without a
 * GUI.
 */
#include "support/test_main.h"

#include "tst_attachment_urls.h"
#include "tst_conversation_holders.h"
#include "tst_pinned_holders.h"
#include "tst_quick_reactions.h"
#include "tst_reaction_holders.h"

#include <QCoreApplication>

QUENLI_TEST_MAIN(QCoreApplication, TestConversationHolders, TestPinnedHolders, TestReactionHolders, TestQuickReactions,
    TestAttachmentUrls)
