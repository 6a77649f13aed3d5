/*
 * Parses filter strings with ChangeFilter::parse against a small messages table, then checks
 * either the verdict on one fixed row or the text of the refusal. Both tests are data driven: Qt
 * Test runs the _data slot first and then the test body once per row, where QFETCH reads that
 * row's values by name. The column types in table() decide how a filter's value is read, so row()
 * has to hold JSON that fits them.
 */
#include "tst_change_filter.h"

#include "gateway/realtime/change_filter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using quenli::gateway::realtime::ChangeFilter;
using quenli::gateway::realtime::TableInfo;

namespace {

// The type names matter to the refusals, which are checked for text such as "type int8". _text is
// PostgreSQL's name for an array of text and serves the case that tries to order an array.
TableInfo table()
{
    TableInfo info;
    info.schema = QStringLiteral("public");
    info.name = QStringLiteral("messages");
    info.columns = { { QStringLiteral("id"), QStringLiteral("uuid"), true },
        { QStringLiteral("position"), QStringLiteral("int8"), false },
        { QStringLiteral("content"), QStringLiteral("text"), false },
        { QStringLiteral("pinned"), QStringLiteral("bool"), false },
        { QStringLiteral("created_at"), QStringLiteral("timestamptz"), false },
        { QStringLiteral("tags"), QStringLiteral("_text"), false } };
    return info;
}

// The values sit on the edges the cases probe: position equals the 20 used as a bound, content
// needs quoting inside a list, and created_at has half a second, which makes it later than
// 10:00:00.
QJsonObject row()
{
    return QJsonDocument::fromJson(R"({"id":"6f1c1f4e-0000-4000-8000-00000000000a","position":20,
        "content":"b, \"quoted\"","pinned":true,"created_at":"2026-05-01T10:00:00.500+00:00",
        "tags":["a","b"]})")
        .object();
}

} // namespace

void TestChangeFilter::matches_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("expected");

    QTest::newRow("no filter") << QString() << true;
    // The row holds this id in lower case, so a plain text comparison would miss it.
    QTest::newRow("uuid eq, other case") << QStringLiteral("id=eq.6F1C1F4E-0000-4000-8000-00000000000A") << true;
    QTest::newRow("uuid eq, other id") << QStringLiteral("id=eq.6f1c1f4e-0000-4000-8000-00000000000b") << false;
    QTest::newRow("number eq") << QStringLiteral("position=eq.20") << true;
    QTest::newRow("number neq") << QStringLiteral("position=neq.20") << false;
    // Numbers compare as numbers, not as text ("100" < "20").
    QTest::newRow("number lt") << QStringLiteral("position=lt.100") << true;
    QTest::newRow("number lte") << QStringLiteral("position=lte.20") << true;
    QTest::newRow("number gt") << QStringLiteral("position=gt.20") << false;
    // As text "20.0" and "20" differ; gte holds here only through numeric equality.
    QTest::newRow("number gte") << QStringLiteral("position=gte.20.0") << true;
    QTest::newRow("number in") << QStringLiteral("position=in.(1,20,300)") << true;
    QTest::newRow("number not in") << QStringLiteral("position=in.(1,2)") << false;
    // The list holds two items, a and the quoted one. The comma inside the quotes must not split
    // it, and the backslashes must be dropped before it can equal the row's content.
    QTest::newRow("text with quotes and comma in list") << QStringLiteral(R"(content=in.(a,"b, \"quoted\""))") << true;
    QTest::newRow("text lt") << QStringLiteral("content=lt.c") << true;
    QTest::newRow("bool eq t") << QStringLiteral("pinned=eq.t") << true;
    QTest::newRow("bool eq false") << QStringLiteral("pinned=eq.false") << false;
    // Instants compare as instants, whatever the zone they are written in.
    QTest::newRow("time eq other zone") << QStringLiteral("created_at=eq.2026-05-01T12:00:00.5+02:00") << true;
    // A space instead of the T is accepted, and the row's extra half second makes it the later
    // instant.
    QTest::newRow("time gt") << QStringLiteral("created_at=gt.2026-05-01 10:00:00+00:00") << true;
    // This is the row's own instant with fewer digits and a Z, so a strict "less than" fails.
    QTest::newRow("time lt") << QStringLiteral("created_at=lt.2026-05-01T10:00:00.500Z") << false;
    QTest::newRow("number neq other value") << QStringLiteral("position=neq.5") << true;
}

void TestChangeFilter::matches()
{
    QFETCH(QString, filter);
    QFETCH(bool, expected);
    QString error;
    const std::optional<ChangeFilter> parsed = ChangeFilter::parse(filter, table(), &error);
    QVERIFY2(parsed, qPrintable(error));
    QCOMPARE(parsed->matches(row()), expected);
    // A row without the column (or with null) passes no condition.
    if (!parsed->isEmpty()) {
        // Even neq fails on null: position=neq.5 passes for 20, but not once the column is blanked
        // here. The empty filter is left out because it names no column to blank.
        QJsonObject partial = row();
        partial.insert(parsed->column(), QJsonValue::Null);
        QVERIFY(!parsed->matches(partial));
    }
}

// errorPart is only a fragment of the message, so the wording around it may change, yet it still
// shows which check refused the filter.
void TestChangeFilter::refusesMalformed_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("errorPart");

    QTest::newRow("no operator") << QStringLiteral("position") << QStringLiteral("column=operator.value");
    QTest::newRow("no value separator") << QStringLiteral("position=eq") << QStringLiteral("column=operator.value");
    QTest::newRow("unknown column") << QStringLiteral("nope=eq.1") << QStringLiteral("\"nope\" does not exist");
    QTest::newRow("unknown operator") << QStringLiteral("content=like.a%") << QStringLiteral("\"like\"");
    QTest::newRow("not a number") << QStringLiteral("position=eq.abc") << QStringLiteral("type int8");
    QTest::newRow("not a uuid") << QStringLiteral("id=eq.1") << QStringLiteral("type uuid");
    QTest::newRow("not a time") << QStringLiteral("created_at=gt.soon") << QStringLiteral("type timestamptz");
    QTest::newRow("in without list") << QStringLiteral("position=in.1,2") << QStringLiteral("takes a list");
    // The quote is never closed, so the closing parenthesis counts as part of the quoted item and
    // the list has no end.
    QTest::newRow("in unbalanced") << QStringLiteral(R"(content=in.("a,b))") << QStringLiteral("takes a list");
    QTest::newRow("ordering on arrays") << QStringLiteral("tags=gt.x") << QStringLiteral("cannot compare");
    // Outside a list, too, a leading quote opens a quoted value that has to be closed.
    QTest::newRow("unterminated quote") << QStringLiteral(R"(content=eq."abc)") << QStringLiteral("unbalanced");
}

void TestChangeFilter::refusesMalformed()
{
    QFETCH(QString, filter);
    QFETCH(QString, errorPart);
    QString error;
    QVERIFY(!ChangeFilter::parse(filter, table(), &error));
    QVERIFY2(error.contains(errorPart), qPrintable(error));
}
