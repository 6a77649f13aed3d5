/*
 * Tests the store of unsent drafts, kept per conversation under a DraftKey, and the way a failed
 * send is merged back into it. keepText replaces text, cursor and files together and leaves the
 * reply target to keepReply. putBack adds the lost message to whatever the draft holds by then and
 * emits restored, which a QSignalSpy counts.
 */
#include "tst_composer_drafts.h"

#include "flows/composer_drafts.h"

#include <QSignalSpy>
#include <QTest>

using namespace quenli;
using namespace quenli::flows;

namespace {

const DraftKey general { DraftKey::Kind::Channel, QStringLiteral("c1") };
const DraftKey offTopic { DraftKey::Kind::Channel, QStringLiteral("c2") };
// A friend whose users id happens to equal a channel id is another conversation.
const DraftKey bob { DraftKey::Kind::Direct, QStringLiteral("c1") };

// The bytes are derived from the name, so two pictures of the same name compare equal and those of
// different names also differ in content.
PendingFile picture(const QString &name)
{
    return { QByteArray("png bytes of ") + name.toUtf8(), name, QStringLiteral("image") };
}

} // namespace

void TestComposerDrafts::eachConversationKeepsItsOwn()
{
    ComposerDrafts drafts;
    models::Message answered;
    answered.id = QStringLiteral("m7");
    answered.channelId = general.id;
    drafts.keepText(general, QStringLiteral("half a thought"), 4, { picture(QStringLiteral("a.png")) });
    drafts.keepReply(general, answered);
    drafts.keepText(offTopic, QStringLiteral("other"), 99, {});
    drafts.keepText(bob, QStringLiteral("hi bob"), 2, {});

    const Draft kept = drafts.draft(general);
    QCOMPARE(kept.text, QStringLiteral("half a thought"));
    QCOMPARE(kept.cursor, 4);
    QCOMPARE(kept.files, QList<PendingFile>({ picture(QStringLiteral("a.png")) }));
    QCOMPARE(kept.reply, std::optional(answered));
    // A cursor past the end lands at the end.
    QCOMPARE(drafts.draft(offTopic).cursor, 5);
    QCOMPARE(drafts.draft(bob).text, QStringLiteral("hi bob"));
    QVERIFY(!drafts.draft(bob).reply);

    // Typing the text away keeps the reply target and the files.
    drafts.keepText(general, QString(), 0, kept.files);
    QCOMPARE(drafts.draft(general).reply, std::optional(answered));
    // The reply target outlives this call, as the step above showed, so it has to be dropped
    // separately before the draft is expected to be empty.
    drafts.keepText(general, QString(), 0, {});
    drafts.keepReply(general, std::nullopt);
    QVERIFY(drafts.draft(general).isEmpty());
    QCOMPARE(drafts.draft(offTopic).text, QStringLiteral("other"));
}

void TestComposerDrafts::failedSendComesBackBeforeWhatWasTypedSince()
{
    ComposerDrafts drafts;
    // Has to be attached before putBack, because a spy records only signals emitted after its
    // construction.
    QSignalSpy restored(&drafts, &ComposerDrafts::restored);
    drafts.keepText(general, QStringLiteral("typed since"), 3, { picture(QStringLiteral("new.png")) });

    // The lost text goes in front, joined by a newline, and the cursor moves from 3 to the end: 16
    // + 1 + 11 = 28.
    drafts.putBack(general, QStringLiteral("the lost message"), { picture(QStringLiteral("sent.png")) });
    const Draft back = drafts.draft(general);
    QCOMPARE(back.text, QStringLiteral("the lost message\ntyped since"));
    QCOMPARE(back.cursor, int(back.text.size()));
    // Files go the other way round: those already in the draft stay ahead of the returned ones.
    QCOMPARE(
        back.files, QList<PendingFile>({ picture(QStringLiteral("new.png")), picture(QStringLiteral("sent.png")) }));
    QCOMPARE(restored.size(), 1);
    QCOMPARE(restored.at(0).at(0).value<DraftKey>(), general);

    // Into a conversation nothing was typed in.
    drafts.putBack(bob, QStringLiteral("to bob"), {});
    // An empty draft takes the text as it is, without a joining newline.
    QCOMPARE(drafts.draft(bob).text, QStringLiteral("to bob"));
    QCOMPARE(restored.size(), 2);

    // Nothing unsent: nothing told.
    drafts.putBack(offTopic, QString(), {});
    QCOMPARE(restored.size(), 2);
    QVERIFY(drafts.draft(offTopic).isEmpty());
}
