/*
 * Checks how text holding ::: blocks is split into prose and embed, slash or card segments, how
 * block bodies are read, and how blocks shrink to short labels. Segment lists pass through
 * describe(), which flattens them to strings so that one table row can state the whole expected
 * result. The valid blocks kEmbed and kCard are shared between the tables.
 */
#include "tst_content_segments.h"

#include "utils/content_segments.h"

#include <QTest>

using namespace quenli::utils;

namespace {

// "text:<text>" or "<kind>:<title or command>" per segment, for compact tables.
QStringList describe(const QList<ContentSegment> &segments)
{
    QStringList out;
    for (const ContentSegment &segment : segments) {
        if (const auto *text = std::get_if<TextSegment>(&segment)) {
            out << QStringLiteral("text:") + text->text;
            continue;
        }
        // std::get throws if the segment holds anything but an EmbedSegment, so a further segment
        // type needs its own branch above.
        const EmbedData &data = std::get<EmbedSegment>(segment).data;
        // There is no default branch: a type without a case adds no string, and the list then
        // compares as too short.
        switch (data.type) {
        case EmbedType::BotEmbed:
            out << QStringLiteral("embed:") + data.title.value_or(QStringLiteral("-"));
            break;
        case EmbedType::SlashCommand:
            out << QStringLiteral("slash:") + data.command.value_or(QStringLiteral("-"));
            break;
        case EmbedType::UserCard:
            // A missing title prints as "card:-", which keeps it apart from an empty title,
            // printed as "card:".
            out << QStringLiteral("card:") + data.title.value_or(QStringLiteral("-"));
            break;
        }
    }
    return out;
}

// Neither sample block has a line feed at its ends, so each row decides what touches the colons.
const QString kEmbed = QStringLiteral(":::embed\n{\"title\":\"Poll\"}\n:::");
const QString kCard = QStringLiteral(":::card\ntitle: Ana\n:::");

} // namespace

void TestContentSegments::segments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("white space only") << QStringLiteral(" \n\t ") << QStringList();
    // Trimming applies to the ends only; the line feeds and the blank before b survive.
    QTest::newRow("prose only, trimmed at the ends")
        << QStringLiteral("  a\n\n b  ") << QStringList { QStringLiteral("text:a\n\n b") };
    QTest::newRow("text, embed, text") << QStringLiteral("Hi\n") + kEmbed + QStringLiteral("\nBye")
                                       << QStringList { QStringLiteral("text:Hi"), QStringLiteral("embed:Poll"),
                                              QStringLiteral("text:Bye") };
    QTest::newRow("two blocks, one line feed apart") << kEmbed + QStringLiteral("\n")
            + kCard << QStringList { QStringLiteral("embed:Poll"), QStringLiteral("card:Ana") };
    // Read the expected "text::::embed" as the prefix "text:" followed by the literal ":::embed".
    QTest::newRow("failed block stays as text, then a card") << QStringLiteral(":::embed\nnot json\n:::\n")
            + kCard << QStringList { QStringLiteral("text::::embed\nnot json\n:::"), QStringLiteral("card:Ana") };
    // The list is valid JSON but no object, so the block fails. The result is one text segment,
    // not three pieces split around the failure.
    QTest::newRow("failed block between prose joins both sides")
        << QStringLiteral("a :::slash\n[1]\n::: b") << QStringList { QStringLiteral("text:a :::slash\n[1]\n::: b") };
    QTest::newRow("block in the middle of a line")
        << QStringLiteral("see ") + kCard + QStringLiteral(" after")
        << QStringList { QStringLiteral("text:see"), QStringLiteral("card:Ana"), QStringLiteral("text:after") };
    QTest::newRow("capitalised kind word")
        << QStringLiteral(":::Embed\n{}\n:::") << QStringList { QStringLiteral("text::::Embed\n{}\n:::") };
    // The line feed must follow the kind word directly; a blank here, or the carriage return in
    // the next row, keeps the block from opening.
    QTest::newRow("blank after kind word")
        << QStringLiteral(":::card \ntitle: x\n:::") << QStringList { QStringLiteral("text::::card \ntitle: x\n:::") };
    QTest::newRow("carriage return") << QStringLiteral(":::card\r\ntitle: x\r\n:::")
                                     << QStringList { QStringLiteral("text::::card\r\ntitle: x\r\n:::") };
    // The colons before the second "card" close the first block and are used up by it. What
    // remains begins with "card", has no opener, and stays text.
    QTest::newRow("closing colons cannot open the next block")
        << QStringLiteral(":::card\ntitle: A\n:::card\ntitle: B\n:::")
        << QStringList { QStringLiteral("card:A"), QStringLiteral("text:card\ntitle: B\n:::") };
    // The failed embed runs from the first colons to those before "card". The search goes on
    // behind them, so the card inside is not found and everything joins into one text.
    QTest::newRow("search resumes behind a failed block")
        << QStringLiteral(":::embed\n{bad\n:::card\ntitle: B\n:::")
        << QStringList { QStringLiteral("text::::embed\n{bad\n:::card\ntitle: B\n:::") };
    // The second ":::" is left over as prose, giving "text:" plus ":::".
    QTest::newRow("body ends at the first closing line") << QStringLiteral(
        ":::card\ntitle: A\n:::\n:::") << QStringList { QStringLiteral("card:A"), QStringLiteral("text::::") };
    QTest::newRow("slash block") << QStringLiteral(":::slash\n{\"command\":\"poll\",\"args\":\"lunch?\"}\n:::")
                                 << QStringList { QStringLiteral("slash:poll") };
}

void TestContentSegments::segments()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    // One list comparison checks the number, order, kind and main text of the segments together.
    QCOMPARE(describe(parseContentSegments(text)), expected);
}

void TestContentSegments::embedBody()
{
    // The body mixes keys an embed uses with "command" and "extra", which must neither fail the
    // parse nor show up in the result.
    const auto data = EmbedData::tryParse(u"embed", QStringLiteral(R"({"title":"T","description":"D",
        "color":"#5865F2","fields":[{"value":"v"},{"name":"n","value":"w","inline":true}],"image":"https://x/i.png",
        "footer":"F","command":"ignored","extra":1})"));
    // QVERIFY leaves the slot on failure, so the dereferences below run only with a value present.
    QVERIFY(data);
    QCOMPARE(data->type, EmbedType::BotEmbed);
    QCOMPARE(data->color, QStringLiteral("#5865F2"));
    // The first field has neither name nor inline: they read as an empty string and false instead
    // of failing the block.
    QCOMPARE(data->fields,
        QList<EmbedField>(
            { { QString(), QStringLiteral("v"), false }, { QStringLiteral("n"), QStringLiteral("w"), true } }));
    QCOMPARE(data->footer, QStringLiteral("F"));
    QVERIFY(!data->command); // an embed never carries slash data

    const auto slash = EmbedData::tryParse(u"slash", QStringLiteral(R"({"command":"poll","args":"a b","title":"x"})"));
    QVERIFY(slash);
    QCOMPARE(slash->type, EmbedType::SlashCommand);
    QCOMPARE(slash->args, QStringLiteral("a b"));
    // The rule also holds the other way round: a slash block drops a title even when the JSON has
    // one.
    QVERIFY(!slash->title);
    QCOMPARE(textForm(EmbedType::SlashCommand), QStringLiteral("EmbedType.slashCommand"));
}

void TestContentSegments::cardBody()
{
    // A card body is made of "key: value" lines, not JSON, so an empty one parses and leaves its
    // values unset.
    const auto empty = EmbedData::tryParse(u"card", QString());
    QVERIFY(empty);
    QCOMPARE(empty->type, EmbedType::UserCard);
    QVERIFY(!empty->title && !empty->description && !empty->color);
    QCOMPARE(parseContentSegments(QStringLiteral(":::card\n\n:::")).size(), 1);

    // Keys are trimmed and compared without regard to case, and a later line wins: "Title: First"
    // gives way to "  TITLE :  Second  ". Only the first colon splits, so "description: a: b"
    // yields "a: b". A line without a colon is skipped, and footer is not a card key.
    const EmbedData card = EmbedData::fromCardBlock(QStringLiteral(
        "Title: First\n  TITLE :  Second  \nno colon here\ndescription: a: b\ncolor:#fff\nfooter: ignored"));
    QCOMPARE(card.title, QStringLiteral("Second"));
    QCOMPARE(card.description, QStringLiteral("a: b"));
    QCOMPARE(card.color, QStringLiteral("#fff"));
    QVERIFY(!card.footer);
}

// Each row must fail as a whole: one value of the wrong type rejects the block instead of being
// dropped from it.
void TestContentSegments::failingBodies_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("body");
    QTest::newRow("malformed json") << "embed"
                                    << "{\"title\":";
    QTest::newRow("not an object") << "embed"
                                   << "[1]";
    QTest::newRow("numeric title") << "embed"
                                   << "{\"title\":5}";
    QTest::newRow("field not an object") << "embed"
                                         << "{\"fields\":[\"x\"]}";
    QTest::newRow("fields not a list") << "embed"
                                       << "{\"fields\":{}}";
    QTest::newRow("field name of wrong kind") << "embed"
                                              << "{\"fields\":[{\"name\":1}]}";
    QTest::newRow("slash args of wrong kind") << "slash"
                                              << "{\"command\":\"x\",\"args\":[]}";
    // Well-formed JSON, but a bare string where an object is required.
    QTest::newRow("slash string") << "slash"
                                  << "\"poll\"";
}

void TestContentSegments::failingBodies()
{
    QFETCH(QString, kind);
    QFETCH(QString, body);
    QVERIFY(!EmbedData::tryParse(kind, body));
}

void TestContentSegments::labels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("slash") << QStringLiteral("  :::slash\n{\"command\":\"poll\"}\n:::  ") << "[used /poll]";
    // A missing command and the null one in the next row both fall back to the word "command".
    QTest::newRow("slash without command") << QStringLiteral(":::slash\n{\"args\":\"x\"}\n:::") << "[used /command]";
    QTest::newRow("slash with null command")
        << QStringLiteral(":::slash\n{\"command\":null}\n:::") << "[used /command]";
    QTest::newRow("embed with title") << QStringLiteral("a ") + kEmbed + QStringLiteral(" b") << "a [embed: Poll] b";
    QTest::newRow("embed without title") << QStringLiteral(":::embed\n{\"description\":\"d\"}\n:::") << "[embed]";
    // Labels take the first title, whereas fromCardBlock keeps the last. Changing either rule
    // alone breaks only its own test.
    QTest::newRow("card takes the first title")
        << QStringLiteral(":::card\ntitle: First\nTitle: Second\n:::") << "[card: First]";
    QTest::newRow("card without title") << QStringLiteral(":::card\ndescription: x\n:::") << "[card]";
    // Only the block itself goes. The blank on either side stays, which leaves two between x and
    // y.
    QTest::newRow("unreadable block disappears") << QStringLiteral("x :::embed\nnope\n::: y") << "x  y";
    // A title of the wrong type makes the whole block unreadable, so the label is empty and not
    // "[embed]".
    QTest::newRow("numeric title disappears") << QStringLiteral(":::embed\n{\"title\":1}\n:::") << "";
    QTest::newRow("no blocks") << QStringLiteral("  plain  ") << "plain";
}

void TestContentSegments::labels()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(stripEmbedBlocks(text), expected);
}

// Detection looks at the outer form only: a block whose body cannot be read still counts, while a
// capitalised kind word or a blank after the colons does not.
void TestContentSegments::detectsBlocks()
{
    QVERIFY(hasEmbedBlocks(kCard));
    QVERIFY(hasEmbedBlocks(QStringLiteral("x :::embed\nnot json\n::: y")));
    QVERIFY(!hasEmbedBlocks(QStringLiteral(":::Embed\n{}\n:::")));
    QVERIFY(!hasEmbedBlocks(QStringLiteral("::: card\n:::")));
    QVERIFY(!hasEmbedBlocks(QString()));
}
