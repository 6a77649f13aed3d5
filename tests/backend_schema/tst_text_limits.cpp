/*
 * Compares two ways of counting the characters of a text: visibleLength() and fitsLimit() in the
 * client, app.visible_length() and the column checks in the database. The first two tests demand
 * that the database's count stays at or below the client's, for single code points beside an "a"
 * and then for random mixtures. The others write texts into real columns and compare acceptance
 * with fitsLimit() or, for names, with a fixed answer. They share the database that initTestCase()
 * opens.
 */
#include "tst_text_limits.h"

#include "support/backend_main.h"
#include "utils/text_limit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;

namespace {

// Built by hand: QString::fromUcs4 drops a leading byte order mark.
QString cp(char32_t c)
{
    // Code points above U+FFFF take two UTF-16 units: U+1F468 becomes D83D DC68. The others fit in
    // one, and callers keep the surrogate range itself away from here.
    if (QChar::requiresSurrogates(c)) {
        const QChar pair[] { QChar(QChar::highSurrogate(c)), QChar(QChar::lowSurrogate(c)) };
        return QString(pair, 2);
    }
    return QString(QChar(char16_t(c)));
}

QString times(const QString &text, int n)
{
    return text.repeated(n);
}

// The code points for which the database counts "a" and it as one character,
// with it after the "a" or before it.
QSet<char32_t> joinedByDatabase(SchemaDb &db, bool after)
{
    // One query tests the whole range, which spares a round trip for each code point. It starts at
    // 1 because chr(0) is an error in PostgreSQL, and it leaves out 55296 to 57343, the surrogates
    // D800 to DFFF, which chr() refuses as well.
    const SqlResult joined
        = db.admin(QStringLiteral("select c from generate_series(1, 1114111) c "
                                  "where (c < 55296 or c > 57343) and app.visible_length(%1) = 1")
                       .arg(after ? QStringLiteral("'a' || chr(c)") : QStringLiteral("chr(c) || 'a'")));
    QSet<char32_t> set;
    for (const QVariantList &row : joined.rows)
        set.insert(char32_t(row.at(0).toUInt()));
    return set;
}

} // namespace

void TestTextLimits::initTestCase()
{
    // A failed check here keeps Qt Test from running the test functions, which use m_db without
    // checking it again.
    m_db = std::make_unique<SchemaDb>(backend(), QStringLiteral("text_limits"));
    QVERIFY2(m_db->isOpen(), qPrintable(m_db->errorString()));
}

void TestTextLimits::cleanupTestCase()
{
    m_db.reset();
}

// Every code point the client joins to its neighbour, the database joins too:
// its count is never above the client's, so nothing the client lets through
// is refused for its length.
void TestTextLimits::databaseNeverCountsMoreCharactersThanTheClient()
{
    for (bool after : { true, false }) {
        const QSet<char32_t> database = joinedByDatabase(*m_db, after);
        QVERIFY(!database.isEmpty());
        QStringList missed;
        for (char32_t c = 1; c < 0x110000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            const QString pair = after ? QStringLiteral("a") + cp(c) : cp(c) + QStringLiteral("a");
            // A code point that only the database joins is left alone: it makes the database's
            // count smaller than the client's, and so its bound looser.
            if (utils::visibleLength(pair) == 1 && !database.contains(c))
                missed.append(QString::number(uint(c), 16));
        }
        QVERIFY2(missed.isEmpty(), qPrintable(missed.mid(0, 20).join(u' ')));
    }
}

// Sequences of the code points that join in context (joiners, regional
// indicators, Hangul, line ends) among plain letters and emoji.
void TestTextLimits::mixedTextsNeverCountMore()
{
    const QList<char32_t> pool { U'a', U'Z', U'7', U' ', U'\r', U'\n', U'\u0301', U'\u0308', U'\u200d', U'\ufe0f',
        U'\U0001f468', U'\U0001f469', U'\U0001f467', U'\u2764', U'\U0001f3fd', U'\U0001f1e9', U'\U0001f1ea',
        U'\U000e0067', U'\U000e007f', U'\u1100', U'\u1161', U'\u11a8', U'\uac00', U'\u0915', U'\u094d', U'\u093f',
        U'\u0600', U'\u0e33', U'\u0645' };
    // The fixed seed gives the same 400 texts on each run, so the index in a failure message leads
    // back to its text. The upper end of bounded() is excluded, so lengths run from 1 to 29 code
    // points.
    QRandomGenerator random(57);
    QStringList texts;
    for (int i = 0; i < 400; ++i) {
        QString text;
        const int length = random.bounded(1, 30);
        for (int k = 0; k < length; ++k)
            text += cp(pool.at(random.bounded(int(pool.size()))));
        texts.append(text);
    }
    // All texts travel as one JSON array, whose escapes carry the line ends among them. Ordinality
    // numbers the elements, and ordering by that number keeps row i beside text i, which the
    // comparison below relies on.
    const SqlResult counted
        = m_db->admin(QStringLiteral("select app.visible_length(t) from "
                                     "jsonb_array_elements_text(?::jsonb) with ordinality as u(t, n) "
                                     "order by n"),
            { QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact)) });
    QVERIFY2(counted.ok(), qPrintable(counted.message));
    QCOMPARE(counted.rows.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        const qsizetype client = utils::visibleLength(texts.at(i));
        const int server = counted.rows.at(i).at(0).toInt();
        QVERIFY2(server <= client, qPrintable(QStringLiteral("%1: %2 > %3").arg(i).arg(server).arg(client)));
    }
}

// What the profile fields keep, the database stores; what they refuse, it refuses.
void TestTextLimits::clientAndServerAgree_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    const QString family = QStringLiteral("\U0001f468\u200d\U0001f469\u200d\U0001f467\u200d\U0001f466");
    const QString thumb = QStringLiteral("\U0001f44d\U0001f3fd");
    const QString flag = QStringLiteral("\U0001f1e9\U0001f1ea");
    const QString accented = QStringLiteral("e\u0301");
    // An "a" with 15 accents is one visible character of 16 code points, so 25 of them make 400
    // code points; with one more accent each they make 425. The two rows differ in code points but
    // not in visible characters.
    const QString heavy = QStringLiteral("a") + times(QStringLiteral("\u0301"), 15);
    QTest::newRow("25 letters") << "display_name" << times(QStringLiteral("a"), 25);
    QTest::newRow("26 letters") << "display_name" << times(QStringLiteral("a"), 26);
    QTest::newRow("25 thumbs with a skin tone") << "display_name" << times(thumb, 25);
    QTest::newRow("25 families") << "display_name" << times(family, 25);
    QTest::newRow("26 families") << "display_name" << times(family, 26);
    QTest::newRow("25 flags") << "display_name" << times(flag, 25);
    QTest::newRow("25 accented letters") << "display_name" << times(accented, 25);
    QTest::newRow("25 syllables of jamo") << "display_name" << times(QStringLiteral("\u1100\u1161\u11a8"), 25);
    QTest::newRow("25 letters of 16 code points") << "display_name" << times(heavy, 25);
    QTest::newRow("25 letters of 17 code points") << "display_name" << times(heavy + QStringLiteral("\u0301"), 25);
    QTest::newRow("50 families") << "headline" << times(family, 50);
    QTest::newRow("51 flags") << "headline" << times(flag, 51);
    // With CR LF as one character, each of the 16 groups counts 3 and the last "ab" adds 2, so 16
    // * 3 + 2 = 50. Counted apart, the same text would come to 66.
    QTest::newRow("a line break of CR LF") << "headline" << times(QStringLiteral("ab\r\n"), 16) + QStringLiteral("ab");
}

void TestTextLimits::clientAndServerAgree()
{
    QFETCH(QString, column);
    QFETCH(QString, text);
    const utils::TextLimit limit = column == u"headline" ? utils::kHeadlineLimit : utils::kDisplayNameLimit;
    const Account me = m_db->signUp(QStringLiteral("limits"));
    const SqlResult stored
        = m_db->as(me, QStringLiteral("update users set %1 = ? where id = ?").arg(column), { text, me.userId });
    // 23514 is PostgreSQL's check_violation. Any other failure stops the test here, since it could
    // otherwise pass for a refusal by length.
    QVERIFY2(stored.ok() || stored.state == u"23514", qPrintable(stored.message));
    QCOMPARE(stored.ok(), utils::fitsLimit(text, limit));
}

// A message field's limit of characters is below the database's bound of
// code points; the field's own bound of code points is that one.
void TestTextLimits::messagesFitWhatTheDatabaseStores()
{
    const Account owner = m_db->signUp(QStringLiteral("writer"));
    const QString channel = m_db->createChannel(m_db->createServer(owner));
    const QString family = QStringLiteral("\U0001f468\u200d\U0001f469\u200d\U0001f467\u200d\U0001f466");
    // A family is 7 code points, four people and three joiners, so 1142 of them make 7994 and 1143
    // make 8001, though both are far fewer characters than the 2500 letters.
    for (const QString &text : { times(QStringLiteral("a"), 2500), times(family, 1142), times(family, 1143) }) {
        const SqlResult sent
            = m_db->as(owner, QStringLiteral("insert into messages (channel_id, user_id, content) values (?, ?, ?)"),
                { channel, owner.userId, text });
        QVERIFY2(sent.ok() || sent.state == u"23514", qPrintable(sent.message));
        QCOMPARE(sent.ok(), utils::fitsLimit(text, utils::kMessageLimit));
    }
}

// Names keep their bound of 100 characters, an emoji sequence one of them.
void TestTextLimits::namesCountCharactersAsSeen()
{
    const Account owner = m_db->signUp(QStringLiteral("namer"));
    const QString server = m_db->createServer(owner);
    const QString channel = m_db->createChannel(server);
    const QString family = QStringLiteral("\U0001f468\u200d\U0001f469\u200d\U0001f467\u200d\U0001f466");
    struct Case {
        QString table;
        QString id;
        QString text;
        bool stored;
    };
    // The expected answers are written out rather than taken from fitsLimit(). The three spaces
    // are far below 100 characters, so their refusal is not about length.
    const Case cases[] = {
        { QStringLiteral("servers"), server, times(family, 100), true },
        { QStringLiteral("servers"), server, times(QStringLiteral("a"), 101), false },
        { QStringLiteral("servers"), server, QStringLiteral("   "), false },
        { QStringLiteral("channels"), channel, times(family, 100), true },
        { QStringLiteral("channels"), channel, times(family, 101), false },
    };
    for (const Case &c : cases) {
        const SqlResult named
            = m_db->admin(QStringLiteral("update %1 set name = ? where id = ?").arg(c.table), { c.text, c.id });
        QVERIFY2(named.ok() || named.state == u"23514", qPrintable(named.message));
        // The size in the message is in UTF-16 units, not characters: 100 families give 1100, as
        // each has four surrogate pairs and three joiners.
        QVERIFY2(named.ok() == c.stored, qPrintable(c.table + QString::number(c.text.size())));
    }
}
