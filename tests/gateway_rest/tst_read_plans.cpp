#include "tst_read_plans.h"

#include "gateway/rest/read_plans.h"

#include <QTest>

using quenli::gateway::rest::ReadPlans;
using quenli::gateway::rest::SchemaRef;
using quenli::gateway::rest::SchemaSnapshot;

namespace {

ReadPlans::Plan plan(const char *sql)
{
    return { QByteArray(sql), { quenli::gateway::db::PgParam("1") } };
}

} // namespace

void TestReadPlans::plansBelongToTheirSnapshot()
{
    ReadPlans plans;
    const SchemaRef first = std::make_shared<SchemaSnapshot>();
    const SchemaRef reloaded = std::make_shared<SchemaSnapshot>();
    const QByteArray target = "/rest/v1/notes?select=body";

    plans.insert(first, target, plan("select 1"));
    const ReadPlans::Plan *found = plans.find(first, target);
    QVERIFY(found);
    QCOMPARE(found->sql, QByteArray("select 1"));
    QCOMPARE(found->params.size(), 1);
    QVERIFY(!plans.find(first, "/rest/v1/notes?select=id"));

    // Built from another catalog, the statement may name what is gone: a
    // reload drops every plan, and the old snapshot's do not come back.
    QVERIFY(!plans.find(reloaded, target));
    QVERIFY(!plans.find(first, target));

    // Told apart from a later snapshot even when the caller has let go of
    // the one the plans were built from, and memory may be handed out again.
    SchemaRef gone = std::make_shared<SchemaSnapshot>();
    plans.insert(gone, target, plan("select 2"));
    gone.reset();
    const SchemaRef later = std::make_shared<SchemaSnapshot>();
    QVERIFY(!plans.find(later, target));
}

void TestReadPlans::staysWithinCapacity()
{
    ReadPlans plans(2);
    const SchemaRef schema = std::make_shared<SchemaSnapshot>();
    plans.insert(schema, "a", plan("select 'a'"));
    plans.insert(schema, "b", plan("select 'b'"));
    // Built again for a target it holds: replaced, the rest kept.
    plans.insert(schema, "b", plan("select 'b2'"));
    QCOMPARE(plans.size(), 2);
    QCOMPARE(plans.find(schema, "b")->sql, QByteArray("select 'b2'"));
    QVERIFY(plans.find(schema, "a"));

    plans.insert(schema, "c", plan("select 'c'"));
    QVERIFY(plans.size() <= 2);
    QVERIFY(plans.find(schema, "c"));
}
