/*
 * Checks the rules that turn messages into rows: when a row groups with the one above, where the
 * divider stands, how content splits into parts, how reactions become chips, and which author and
 * reply lines show. Small builders make the messages, users and reactions, with times counted in
 * seconds from one constant base, so a test sets only what it is about. Each test calls
 * rowFlagsFor, contentPartsOf, chipsFor or messageRowFor directly and compares what comes back.
 */
#include "tst_row_rules.h"

#include "providers/user_map.h"
#include "ui/messages/message_row_model.h"

#include <QTest>

using namespace quenli;
using namespace Qt::StringLiterals;
using namespace quenli::ui::messages;

namespace {

// A fixed time instead of the clock keeps the gaps between messages exact on every run.
const core::UtcTime kBase = core::UtcTime::parseIso(QStringLiteral("2026-03-01T12:00:00Z"));

// Negative seconds give a time before the base, which the tests use for thresholds older than
// every message.
core::UtcTime atSeconds(qint64 seconds)
{
    return kBase.addMicroseconds(seconds * 1'000'000);
}

// Content is filled in here; a test that needs a message without text resets it afterwards.
RowMessage message(const QString &id, const QString &author, qint64 seconds)
{
    RowMessage row;
    row.id = id;
    row.authorId = author;
    row.content = QStringLiteral("hi");
    row.createdAt = atSeconds(seconds);
    return row;
}

models::User user(const QString &id, const QString &name, bool bot = false)
{
    models::User u;
    u.id = id;
    u.username = name.toLower();
    u.displayName = name;
    u.isBot = bot;
    return u;
}

// User and emoji together form the id, so "u1" with "a" gives "u1a", and ids differ as long as a
// user gives each emoji once.
models::MessageReaction reaction(const QString &userId, const QString &emoji)
{
    models::MessageReaction r;
    r.id = userId + emoji;
    r.messageId = QStringLiteral("m");
    r.userId = userId;
    r.emoji = emoji;
    return r;
}

} // namespace

void TestRowRules::groupingAndDivider_data()
{
    QTest::addColumn<qint64>("gap");
    QTest::addColumn<bool>("sameAuthor");
    // Seconds after the message above; none: no threshold.
    QTest::addColumn<qint64>("threshold");
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<bool>("divider");
    const qint64 none = -1;
    QTest::newRow("gap 0") << qint64(0) << true << none << true << false;
    QTest::newRow("gap 2 min") << qint64(120) << true << none << true << false;
    QTest::newRow("gap 4:59") << qint64(299) << true << none << true << false;
    // The limit itself no longer groups: 299 seconds still does, 300 does not.
    QTest::newRow("gap 5:00") << qint64(300) << true << none << false << false;
    QTest::newRow("author change") << qint64(10) << false << none << false << false;
    // 30 s apart, the threshold between them: the divider and a header.
    QTest::newRow("threshold straddle") << qint64(30) << true << qint64(15) << false << true;
    // Both messages are newer than the threshold, but so is the one above, so the divider belongs
    // further up and grouping is left alone.
    QTest::newRow("threshold above both") << qint64(30) << true << qint64(-20) << true << false;
    QTest::newRow("threshold after both") << qint64(30) << true << qint64(60) << true << false;
    // A message must be strictly newer than the threshold to get the divider; at 30 against 30 it
    // is not.
    QTest::newRow("threshold equal to the newer") << qint64(30) << true << qint64(30) << true << false;
}

void TestRowRules::groupingAndDivider()
{
    QFETCH(qint64, gap);
    QFETCH(bool, sameAuthor);
    QFETCH(qint64, threshold);
    QFETCH(bool, grouped);
    QFETCH(bool, divider);
    const RowMessage above = message(QStringLiteral("a"), QStringLiteral("u1"), 0);
    const RowMessage below
        = message(QStringLiteral("b"), sameAuthor ? QStringLiteral("u1") : QStringLiteral("u2"), gap);
    std::optional<core::UtcTime> at;
    // -20 stands for a threshold older than both, -1 for none.
    if (threshold != -1)
        at = threshold == -20 ? atSeconds(-20) : atSeconds(threshold);
    const RowFlags flags = rowFlagsFor(&above, below, at);
    QCOMPARE(flags.grouped, grouped);
    QCOMPARE(flags.divider, divider);
}

void TestRowRules::dividerAcrossALoadedList_data()
{
    QTest::addColumn<qint64>("threshold");
    QTest::addColumn<QList<bool>>("dividers");
    // The first row has no message above to compare with, so being newer than the threshold is
    // enough to give it the divider.
    QTest::newRow("older than all") << qint64(-60) << QList<bool> { true, false, false };
    // 90 lies between the second message at 60 and the third at 120, so the third carries the
    // divider.
    QTest::newRow("between") << qint64(90) << QList<bool> { false, false, true };
    QTest::newRow("newer than all") << qint64(1000) << QList<bool> { false, false, false };
}

void TestRowRules::dividerAcrossALoadedList()
{
    QFETCH(qint64, threshold);
    QFETCH(QList<bool>, dividers);
    const QList<RowMessage> list { message(QStringLiteral("a"), QStringLiteral("u1"), 0),
        message(QStringLiteral("b"), QStringLiteral("u1"), 60),
        message(QStringLiteral("c"), QStringLiteral("u1"), 120) };
    QList<bool> shown;
    // Each row is judged against its direct neighbour, and the first gets a null pointer. At most
    // one row of the list may then show the divider.
    for (qsizetype i = 0; i < list.size(); ++i)
        shown.append(rowFlagsFor(i > 0 ? &list.at(i - 1) : nullptr, list.at(i), atSeconds(threshold)).divider);
    QCOMPARE(shown, dividers);
    // Without a message above, a row never groups.
    QVERIFY(!rowFlagsFor(nullptr, list.at(0), std::nullopt).grouped);
}

void TestRowRules::contentSplitsIntoTextBlocksAndInvites_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("plain") << "hello" << QStringList { u"text:hello"_s };
    // The line breaks around the block go with it: the texts are "Hi" and "Bye" without them.
    QTest::newRow("embed between texts") << "Hi\n:::embed\n{\"title\":\"Build\"}\n:::\nBye"
                                         << QStringList { u"text:Hi"_s, u"embed:Build"_s, u"text:Bye"_s };
    // A slash block comes out as an embed part too; its text names the command and leaves out the
    // arguments.
    QTest::newRow("slash block") << ":::slash\n{\"command\":\"deploy\",\"args\":\"prod\"}\n:::"
                                 << QStringList { u"embed:used /deploy"_s };
    // Cutting out the invite leaves the spaces on both sides of it, hence two between the words.
    // The card follows the whole text, wherever the invite stood.
    QTest::newRow("invite with text") << "join invite:AbCd1234 now"
                                      << QStringList { u"text:join  now"_s, u"invite:AbCd1234"_s };
    // A space after the colon is accepted and dropped, and no empty text part is made from what
    // remains.
    QTest::newRow("only an invite") << "invite: AbCd1234" << QStringList { u"invite:AbCd1234"_s };
    // The second invite gets no card but is still cut from the text; the remaining " and " loses
    // its outer spaces.
    QTest::newRow("two invites, one card")
        << "invite:AAAAAAAA and invite:BBBBBBBB" << QStringList { u"text:and"_s, u"invite:AAAAAAAA"_s };
    QTest::newRow("empty") << "" << QStringList {};
}

void TestRowRules::contentSplitsIntoTextBlocksAndInvites()
{
    QFETCH(QString, content);
    QFETCH(QStringList, parts);
    QStringList shown;
    for (const ContentPart &part : contentPartsOf(content, {})) {
        // Each part is flattened to "kind:text", so a wrong kind, text or order shows in one list
        // comparison.
        const char *kind = part.kind == ContentPart::Kind::Text ? "text"
            : part.kind == ContentPart::Kind::Embed             ? "embed"
                                                                : "invite";
        shown.append(QString::fromLatin1(kind) + QLatin1Char(':') + part.text);
    }
    QCOMPARE(shown, parts);
}

void TestRowRules::chipsGroupByEmojiInFirstOrder()
{
    // u2 is left out of the map although it reacts below and is the signed-in user.
    providers::UserMap users;
    users.insert(QStringLiteral("u1"), user(QStringLiteral("u1"), QStringLiteral("Ann")));
    users.insert(QStringLiteral("u3"), user(QStringLiteral("u3"), QStringLiteral("Cy")));
    const QList<models::MessageReaction> reactions { reaction(QStringLiteral("u1"), QStringLiteral("a")),
        reaction(QStringLiteral("u2"), QStringLiteral("b")), reaction(QStringLiteral("u3"), QStringLiteral("a")) };
    // The emoji "a" comes first because its first reaction does, and its two reactions share a
    // chip even though "b" stands between them.
    const QList<ChipModel> chips = chipsFor(reactions, users, QStringLiteral("u2"));
    QCOMPARE(chips.size(), 2);
    QCOMPARE(chips.at(0), (ChipModel { QStringLiteral("a"), 2, false, QStringLiteral("Ann, Cy") }));
    // An uncached reactor reads "Unknown"; the signed-in user's chip is marked.
    QCOMPARE(chips.at(1), (ChipModel { QStringLiteral("b"), 1, true, QStringLiteral("Unknown") }));
}

void TestRowRules::authorAndReplyLines()
{
    providers::UserMap users;
    users.insert(QStringLiteral("bot"), user(QStringLiteral("bot"), QStringLiteral("Deployer"), true));
    users.insert(QStringLiteral("u1"), user(QStringLiteral("u1"), QStringLiteral("Ann")));
    const QHash<QString, models::User> byName;
    const QList<models::MessageReaction> none;

    RowMessage fromBot = message(QStringLiteral("m1"), QStringLiteral("bot"), 0);
    // Empty flags mean not grouped, which alone makes the row full.
    MessageRowModel row = messageRowFor({ fromBot, {}, users, byName, nullptr, none, {}, {}, {}, {} });
    QCOMPARE(row.authorName, QStringLiteral("Deployer"));
    QVERIFY(row.bot);
    QVERIFY(row.full);

    // Grouped but pinned: the header shows.
    RowMessage pinned = message(QStringLiteral("m2"), QStringLiteral("ghost"), 10);
    // The author "ghost" is not in the user map, so the name falls back to "Unknown" and the bot
    // mark to false.
    pinned.pinned = true;
    pinned.replyTo = QStringLiteral("gone");
    row = messageRowFor({ pinned, { true, false }, users, byName, nullptr, none, {}, {}, {}, {} });
    QCOMPARE(row.authorName, QStringLiteral("Unknown"));
    QVERIFY(!row.bot);
    // Pinning leaves grouped as it was and changes full, so whether the header shows has to be
    // read from full.
    QVERIFY(row.grouped);
    QVERIFY(row.full);
    // A reply to a message that is not loaded.
    QCOMPARE(row.reply, (ReplyLine { QStringLiteral("Unknown"), QString() }));

    // A reply to a loaded message of attachments only: its author, no text.
    RowMessage answered = message(QStringLiteral("m0"), QStringLiteral("u1"), 0);
    answered.content.reset();
    // The reply line is built from the message passed in: its id is "m0" while replyTo still says
    // "gone", and the author is found all the same.
    row = messageRowFor({ pinned, { true, false }, users, byName, &answered, none, {}, {}, {}, {} });
    QCOMPARE(row.reply, (ReplyLine { QStringLiteral("Ann"), QString() }));

    // Grouped and not pinned: compact.
    row = messageRowFor({ message(QStringLiteral("m3"), QStringLiteral("u1"), 0), { true, false }, users, byName,
        nullptr, none, {}, {}, {}, {} });
    // Being grouped makes a row compact only while it is not pinned; this row has the same flags
    // as the pinned one above.
    QVERIFY(!row.full);
}
