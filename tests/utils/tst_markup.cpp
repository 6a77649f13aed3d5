/*
 * Checks how marked-up text is split into styled pieces, which pieces can be clicked, and which
 * addresses reach the URL launcher. describe() turns each piece into a "style:text" string, with
 * tagOf() naming the style by comparing it with styles built here by hand, so a table row can list
 * the pieces in order. knownUsers() supplies the names that mentions are looked up in.
 */
#include "tst_markup.h"

#include "support/fake_platform.h"
#include "utils/markup.h"

#include <QTest>

using namespace quenli::utils;
using quenli::models::User;

namespace {

// Must differ from 18 and 22. tagOf() tries bold before the headings, so at 18 a level 2 heading
// would be tagged as bold.
constexpr double kSize = 14;

// The styles the markup promises, written out independently of the parser.
MarkupStyle base()
{
    MarkupStyle style;
    style.color = MarkupColor::OnSurface;
    style.fontSize = kSize;
    return style;
}

MarkupStyle mentionStyle()
{
    MarkupStyle style = base();
    style.color = MarkupColor::Accent;
    style.weight = 600;
    style.background = MarkupColor::Accent;
    style.backgroundOpacity = 0.1;
    return style;
}

// Compares whole styles, so one extra property is enough to miss every tag: text both bold and
// italic would come out as "unexpected".
QString tagOf(const MarkupStyle &style)
{
    MarkupStyle expected = base();
    // A default-built style sets none of the base values. The pieces for line feeds carry it.
    if (style == MarkupStyle())
        return QStringLiteral("inherit");
    if (style == expected)
        return QStringLiteral("base");
    expected.weight = 700;
    if (style == expected)
        return QStringLiteral("bold");
    // A heading is bold text at a larger size. The number is formatted without decimals, which
    // gives "h18" and "h22".
    for (double size : { 18.0, 22.0 }) {
        MarkupStyle heading = expected;
        heading.fontSize = size;
        if (style == heading)
            return QStringLiteral("h%1").arg(size);
    }
    // Starting again from base() clears the weight of 700, which would otherwise spoil the
    // comparisons below.
    expected = base();
    expected.italic = true;
    if (style == expected)
        return QStringLiteral("italic");
    expected = base();
    expected.lineThrough = true;
    if (style == expected)
        return QStringLiteral("strike");
    expected = base();
    expected.monospace = true;
    expected.background = MarkupColor::Muted;
    expected.backgroundOpacity = 0.15;
    if (style == expected)
        return QStringLiteral("code");
    expected = base();
    expected.color = MarkupColor::Accent;
    expected.underline = true;
    if (style == expected)
        return QStringLiteral("link");
    if (style == mentionStyle())
        return QStringLiteral("mention");
    return QStringLiteral("unexpected");
}

QStringList describe(const QList<MarkupPiece> &pieces)
{
    QStringList out;
    for (const MarkupPiece &piece : pieces)
        out << tagOf(piece.style) + QLatin1Char(':') + piece.text;
    return out;
}

// Keyed by user name. The user called Everyone, with a capital, is there to show that only the
// lower-case word is special.
QHash<QString, User> knownUsers()
{
    User ana;
    ana.id = QStringLiteral("u-ana");
    ana.username = QStringLiteral("ana");
    ana.displayName = QStringLiteral("Ana Lima");
    User everyone;
    everyone.id = QStringLiteral("u-everyone");
    everyone.username = QStringLiteral("Everyone");
    everyone.displayName = QStringLiteral("A user named Everyone");
    return { { ana.username, ana }, { everyone.username, everyone } };
}

} // namespace

void TestMarkup::pieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // Builds the expected lists from UTF-8 literals, which the bullet sign and é in the rows
    // depend on.
    auto l = [](std::initializer_list<const char *> items) {
        QStringList list;
        for (const char *item : items)
            list << QString::fromUtf8(item);
        return list;
    };
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("heading 1") << QStringLiteral("# Title") << l({ "h22:Title" });
    // The rest of a heading line is one piece, so the asterisks stay visible.
    QTest::newRow("heading 2 reads no markup") << QStringLiteral("## **big**") << l({ "h18:**big**" });
    QTest::newRow("dash without blank") << QStringLiteral("-item") << l({ "base:-item" });
    // The marker "- " is replaced by a bullet piece of its own, and the rest of the line is still
    // read for inline markup.
    QTest::newRow("bullet") << QStringLiteral("- item *x*") << l({ "base:  • ", "base:item ", "italic:x" });
    QTest::newRow("every inline style") << QStringLiteral("a **b** *c* ~~d~~ `e`")
                                        << l({ "base:a ", "bold:b", "base: ", "italic:c", "base: ", "strike:d",
                                               "base: ", "code:e" });
    // The first asterisk stays plain, "**x**" is read from the second one on, and the last
    // asterisk is left over.
    QTest::newRow("triple asterisks") << QStringLiteral("***x***") << l({ "base:*", "bold:x", "base:*" });
    QTest::newRow("no nesting") << QStringLiteral("**a `b` c**") << l({ "bold:a `b` c" });
    QTest::newRow("code hides markup") << QStringLiteral("`**x**`") << l({ "code:**x**" });
    QTest::newRow("empty code is plain") << QStringLiteral("a `` b") << l({ "base:a `` b" });
    // Each of the three line feeds becomes its own unstyled piece. The empty second line adds
    // nothing else, and no empty piece follows the last feed.
    QTest::newRow("lines and trailing line feed")
        << QStringLiteral("# T\n\nx\n") << l({ "h22:T", "inherit:\n", "inherit:\n", "base:x", "inherit:\n" });
    // A link runs up to the next white space and so keeps the full stop, whereas a mention stops
    // before one.
    QTest::newRow("link keeps trailing full stop") << QStringLiteral("see https://example.com/a?b=1. ok")
                                                   << l({ "base:see ", "link:https://example.com/a?b=1.", "base: ok" });
    QTest::newRow("link ends at unicode white space")
        << QStringLiteral("http://x.io\u00a0y") << l({ "link:http://x.io", "base:\u00a0y" });
    // An unknown name looks like the text around it but still forms a separate piece.
    QTest::newRow("unknown mention is plain") << QStringLiteral("hi @bob") << l({ "base:hi ", "base:@bob" });
    QTest::newRow("mention stops at full stop") << QStringLiteral("@ana.smith") << l({ "mention:@ana", "base:.smith" });
    // Nothing is required in front of the @, so the middle of an address counts as a mention when
    // the name is known.
    QTest::newRow("e-mail address") << QStringLiteral("ana@ana.com") << l({ "base:ana", "mention:@ana", "base:.com" });
    QTest::newRow("everyone") << QStringLiteral("@everyone!") << l({ "mention:@everyone", "base:!" });
    QTest::newRow("non-ASCII letters end a name") << QStringLiteral("@anaé") << l({ "mention:@ana", "base:é" });
}

void TestMarkup::pieces()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(parseMarkup(text, knownUsers(), kSize)), expected);
}

void TestMarkup::mentions()
{
    const QList<MarkupPiece> pieces
        = parseMarkup(QStringLiteral("@ana @everyone @Everyone @nobody"), knownUsers(), kSize);
    // The four names sit at even positions with the blanks between them at odd ones. Checking the
    // size first keeps the fixed indexes below in range.
    QCOMPARE(pieces.size(), 7);

    const MarkupPiece &ana = pieces[0];
    QCOMPARE(ana.kind, MarkupPiece::Kind::InlineMention);
    QCOMPARE(ana.text, QStringLiteral("@ana"));
    QCOMPARE(ana.mention, (MarkupMention { QStringLiteral("u-ana"), QStringLiteral("Ana Lima") }));
    QVERIFY(ana.isClickable());

    // Styled like a mention but inert: no profile, no tooltip.
    const MarkupPiece &everyone = pieces[2];
    QCOMPARE(everyone.kind, MarkupPiece::Kind::Run);
    QCOMPARE(everyone.style, mentionStyle());
    QVERIFY(!everyone.mention);
    QVERIFY(!everyone.isClickable());

    // Capital E is a user name like any other.
    QCOMPARE(pieces[4].kind, MarkupPiece::Kind::InlineMention);
    // The lookup respects case, so this resolves to the user and not to the special word. The kind
    // check above stops the slot before an empty mention could be dereferenced.
    QCOMPARE(pieces[4].mention->userId, QStringLiteral("u-everyone"));

    QCOMPARE(pieces[6].kind, MarkupPiece::Kind::Run);
    QCOMPARE(pieces[6].style, base());
    QVERIFY(!pieces[6].isClickable());
}

void TestMarkup::links()
{
    // Links need no user table, so an empty one is enough.
    const QList<MarkupPiece> pieces = parseMarkup(QStringLiteral("go http://a.b/c"), {}, kSize);
    QCOMPARE(pieces.size(), 2);
    QCOMPARE(pieces[1].link, QStringLiteral("http://a.b/c"));
    QVERIFY(pieces[1].isClickable());
    QVERIFY(!pieces[0].isClickable());
}

// An empty opened column means that the address must be refused.
void TestMarkup::opensOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("opened");
    QTest::newRow("https") << "https://example.com/a?b=1."
                           << "https://example.com/a?b=1.";
    QTest::newRow("http") << "http://example.com"
                          << "http://example.com";
    QTest::newRow("no host") << "http://"
                             << "";
    // The port lies beyond 65535, so QUrl treats the address as invalid although its scheme and
    // host are fine.
    QTest::newRow("bad port") << "http://example.com:99999999/"
                              << "";
    QTest::newRow("not a web scheme") << "file:///etc/passwd"
                                      << "";
}

void TestMarkup::opensOnlyWebAddresses()
{
    QFETCH(QString, link);
    QFETCH(QString, opened);
    quenli::testing::CallLog log;
    quenli::testing::FakeUrlLauncher launcher(log);
    const bool done = openMarkupLink(link, launcher);
    // Return value and launcher are checked separately: a refused link must report false and also
    // never reach the launcher.
    QCOMPARE(done, !opened.isEmpty());
    if (opened.isEmpty())
        QVERIFY(launcher.opened.isEmpty());
    else
        QCOMPARE(launcher.opened, QList<QUrl>({ QUrl(opened) }));
}
