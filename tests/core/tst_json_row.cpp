#include "tst_json_row.h"

#include "core/errors.h"
#include "core/json_row.h"

#include <QJsonDocument>
#include <QTest>

using quenli::core::JsonRow;
using quenli::core::JsonTypeError;

namespace {
JsonRow row(const char *json)
{
    return JsonRow(QJsonDocument::fromJson(json).object());
}
} // namespace

void TestJsonRow::tellsAbsentFromNull()
{
    const JsonRow r = row(R"({"status": null, "name": "ana"})");
    QVERIFY(r.has(u"status"));
    QVERIFY(r.isNull(u"status"));
    QVERIFY(!r.has(u"headline"));
    QVERIFY(!r.isNull(u"headline"));
    QVERIFY(r.isMissing(u"status"));
    QVERIFY(r.isMissing(u"headline"));
    QVERIFY(!r.opt<QString>(u"status"));
    QVERIFY(!r.opt<QString>(u"headline"));
    QCOMPARE(r.get<QString>(u"headline", QStringLiteral("none")), QStringLiteral("none"));
}

void TestJsonRow::requiredFailuresNameTheKey_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("missing") << QByteArray(R"({})") << "\"id\" is missing";
    QTest::newRow("null") << QByteArray(R"({"id": null})") << "\"id\" is missing";
    QTest::newRow("number for string") << QByteArray(R"({"id": 7})") << "\"id\" is not a string";
}

void TestJsonRow::requiredFailuresNameTheKey()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, fragment);
    try {
        row(json.constData()).req<QString>(u"id");
        QFAIL("expected JsonTypeError");
    } catch (const JsonTypeError &e) {
        QCOMPARE(e.key(), QStringLiteral("id"));
        QVERIFY2(e.textForm().contains(fragment), qPrintable(e.textForm()));
    }
}

void TestJsonRow::optionalWrongKindThrows()
{
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, row(R"({"n": "5"})").opt<qint64>(u"n"));
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, row(R"({"n": 1.5})").opt<qint64>(u"n"));
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, row(R"({"l": ["a", 1]})").opt<QStringList>(u"l"));
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, row(R"({"t": "not a time"})").opt<quenli::core::UtcTime>(u"t"));
}

void TestJsonRow::readsEveryKind()
{
    const JsonRow r = row(R"({"s":"x","b":true,"i":2097151,"d":0.5,"o":{"k":1},"a":[1],"l":["a","b"],
                             "t":"2026-03-05T15:07:00.123456+00:00"})");
    QCOMPARE(r.req<QString>(u"s"), QStringLiteral("x"));
    QCOMPARE(r.req<bool>(u"b"), true);
    QCOMPARE(r.req<qint64>(u"i"), 2097151);
    QCOMPARE(r.req<int>(u"i"), 2097151);
    QCOMPARE(r.req<double>(u"d"), 0.5);
    QCOMPARE(r.req<QJsonObject>(u"o").value(QLatin1String("k")).toInt(), 1);
    QCOMPARE(r.req<QJsonArray>(u"a").size(), 1);
    QCOMPARE(r.req<QStringList>(u"l"), QStringList({ QStringLiteral("a"), QStringLiteral("b") }));
    QCOMPARE(r.req<quenli::core::UtcTime>(u"t").toIso(), QStringLiteral("2026-03-05T15:07:00.123456Z"));
}
