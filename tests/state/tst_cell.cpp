#include "tst_cell.h"

#include "fixtures.h"
#include "state/cell.h"
#include "state/verbs.h"

#include <QTest>

using namespace quenli::state;
using namespace quenli::state::testing;
using namespace Qt::StringLiterals;

void TestCell::listenersHearEachPairInRegistrationOrder_data()
{
    QTest::addColumn<bool>("listenerSetsAgain");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("two sets") << false
                              << QStringList { u"a 0>1"_s, u"b 0>1"_s, u"c 0>1"_s, u"a 1>2"_s, u"b 1>2"_s, u"c 1>2"_s };
    // The first listener moves the cell on; the others still hear 0>1 first.
    QTest::newRow("listener sets the cell")
        << true << QStringList { u"a 0>1"_s, u"b 0>1"_s, u"c 0>1"_s, u"a 1>7"_s, u"b 1>7"_s, u"c 1>7"_s };
}

void TestCell::listenersHearEachPairInRegistrationOrder()
{
    QFETCH(bool, listenerSetsAgain);
    QFETCH(QStringList, expected);

    Cell<int> cell(0);
    QObject context;
    QStringList log;
    for (const QString &name : { u"a"_s, u"b"_s, u"c"_s }) {
        listen(&context, cell, [&, name](int previous, int next) {
            log << u"%1 %2>%3"_s.arg(name).arg(previous).arg(next);
            if (listenerSetsAgain && name == u"a"_s && next == 1) {
                cell.set(7);
                QCOMPARE(cell.read(), 7);
            }
        });
    }

    cell.set(1);
    if (!listenerSetsAgain)
        cell.set(2);
    QCOMPARE(log, expected);
    turn();
    QCOMPARE(log, expected);
}

void TestCell::equalValueIsSilent()
{
    Cell<QString> cell(u"friends"_s);
    QObject context;
    int heard = 0;
    int watched = 0;
    listen(&context, cell, [&](const QString &, const QString &) { ++heard; });
    watch(&context, cell, [&](const QString &) { ++watched; });
    const quint64 before = cell.revision();

    cell.set(u"friends"_s);
    turn();
    QCOMPARE(heard, 0);
    QCOMPARE(watched, 1);
    QCOMPARE(cell.revision(), before);
}

void TestCell::watchersHearOncePerTurn()
{
    Cell<int> cell(0);
    QObject context;
    QList<int> seen;
    watch(&context, cell, [&](int value) { seen << value; });
    QCOMPARE(seen, QList<int> { 0 });

    cell.set(1);
    cell.set(2);
    cell.set(3);
    QCOMPARE(seen, QList<int> { 0 });
    turn();
    QCOMPARE(seen, (QList<int> { 0, 3 }));
    turn();
    QCOMPARE(seen, (QList<int> { 0, 3 }));
}
