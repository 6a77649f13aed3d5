/*
 * Checks how text is counted and how an edit is cut back to a limit. Visible characters, code
 * points and cursor positions are three different measures here, and the rows are chosen so that
 * they disagree. Each `_data` method fills a table and the method of the same name runs once per
 * row.
 */
#include "tst_text_limit.h"

#include "support/text.h"
#include "utils/text_limit.h"

#include <QTest>

using quenli::testing::s;
using namespace quenli;

namespace {

// Four emoji of two UTF-16 units each and three joiners: 11 units, 7 code points, 1 visible
// character. The cursors below count units, so a family moves them by 11.
const QString kFamily = s(u"👨\u200d👩\u200d👧\u200d👦");
const QString kFlag = s(u"🇩🇪");

} // namespace

void TestTextLimit::counts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("characters");
    QTest::addColumn<int>("codePoints");
    QTest::newRow("letters") << s(u"abc") << 3 << 3;
    QTest::newRow("an emoji outside the basic plane") << s(u"😀") << 1 << 1;
    QTest::newRow("a skin tone") << s(u"👍🏽") << 1 << 2;
    QTest::newRow("a family joined by joiners") << kFamily << 1 << 7;
    // Each flag is a pair of regional indicators, so four code points in a row must be split into
    // two characters, not read as one.
    QTest::newRow("two flags") << kFlag + kFlag << 2 << 4;
    QTest::newRow("an accent combined") << s(u"e\u0301!") << 2 << 3;
    QTest::newRow("CR LF") << s(u"a\r\nb") << 3 << 4;
    QTest::newRow("empty") << QString() << 0 << 0;
}

void TestTextLimit::counts()
{
    QFETCH(QString, text);
    QFETCH(int, characters);
    QFETCH(int, codePoints);
    QCOMPARE(utils::visibleLength(text), characters);
    QCOMPARE(utils::codePointCount(text), codePoints);
}

// A limit of 3 characters and 10 code points.
void TestTextLimit::keptEdits_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("keptCursor");
    QTest::newRow("within") << s(u"ab") << s(u"abc") << 3 << s(u"abc") << 3;
    QTest::newRow("a family counts once") << s(u"ab") << s(u"ab") + kFamily << 13 << s(u"ab") + kFamily << 13;
    QTest::newRow("typed beyond") << s(u"abc") << s(u"abcd") << 4 << s(u"abc") << 3;
    QTest::newRow("a paste keeps its start") << s(u"a") << s(u"axyz") << 4 << s(u"axy") << 3;
    // The text after the cursor is kept and the inserted part gives way: of "xyz" only "x" fits
    // beside "a" and "b", and the cursor lands after it.
    QTest::newRow("a paste in the middle keeps the end") << s(u"ab") << s(u"axyzb") << 4 << s(u"axb") << 2;
    // This is three characters but 1 + 7 + 7 = 15 code points, over the 10 allowed. The whole
    // second family goes, which leaves 8 code points and the cursor at 1 + 11 = 12.
    QTest::newRow("never half a family") << s(u"a") << s(u"a") + kFamily + kFamily << 23 << s(u"a") + kFamily << 12;
    QTest::newRow("an accent joins its letter") << s(u"abc") << s(u"abc\u0301") << 4 << s(u"abc\u0301") << 4;
    QTest::newRow("code points bound too") << QString() << kFamily + kFamily << 22 << kFamily << 11;
    QTest::newRow("a text over the limit is cut at its end") << s(u"abcde") << s(u"abcdef") << 6 << s(u"abc") << 3;
}

void TestTextLimit::keptEdits()
{
    QFETCH(QString, before);
    QFETCH(QString, edited);
    QFETCH(int, cursor);
    QFETCH(QString, kept);
    QFETCH(int, keptCursor);
    const utils::TextLimit limit { 3, 10 };
    const utils::FieldText result = utils::keptWithinLimit(before, { edited, cursor }, limit);
    QCOMPARE(result.text, kept);
    QCOMPARE(result.cursor, keptCursor);
    // Holds for every row, including the one whose earlier text was already too long.
    QVERIFY(utils::fitsLimit(result.text, limit));
}
