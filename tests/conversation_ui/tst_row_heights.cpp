/*
 * Checks that RowHeights keeps its tops, its total and its y-to-row lookup right while rows are
 * inserted, removed and resized. Table rows give a start list, a script of changes and the
 * expected tops; apply() plays the script and topsOf() reads the result back. A second test makes
 * 3000 random changes to RowHeights and to a plain vector side by side and compares the two after
 * each step.
 */
#include "tst_row_heights.h"

#include "ui/messages/row_heights.h"

#include <QRandomGenerator>
#include <QTest>

#include <numeric>
#include <vector>

using quenli::ui::messages::RowHeights;
using namespace Qt::StringLiterals;

namespace {

// One change, written as "+at:h,h" (insert), "-at:n" (remove) or "=at:h" (new height).
void apply(RowHeights &heights, const QString &change)
{
    // mid(1) drops the sign, so "+1:5,6" gives at = 1 and the values "5" and "6".
    const QStringList parts = change.mid(1).split(QLatin1Char(':'));
    const int at = parts.at(0).toInt();
    const QStringList values = parts.at(1).split(QLatin1Char(','));
    switch (change.at(0).toLatin1()) {
    case '+': {
        std::vector<int> inserted;
        for (const QString &value : values)
            inserted.push_back(value.toInt());
        heights.insert(at, inserted);
        break;
    }
    case '-':
        heights.remove(at, values.at(0).toInt());
        break;
    default:
        // The last argument marks the height as exact, which isExact() reports back.
        heights.setHeight(at, values.at(0).toInt(), true);
    }
}

QList<int> topsOf(const RowHeights &heights)
{
    QList<int> tops;
    // Going up to count() itself adds the end of the last row, so the list has one entry more than
    // there are rows and an empty RowHeights gives { 0 }.
    for (int row = 0; row <= heights.count(); ++row)
        tops.append(heights.top(row));
    return tops;
}

} // namespace

void TestRowHeights::sumsFollowEveryChange_data()
{
    QTest::addColumn<QList<int>>("start");
    QTest::addColumn<QStringList>("changes");
    // Each row's top, then the total.
    QTest::addColumn<QList<int>>("tops");

    QTest::newRow("empty") << QList<int> {} << QStringList {} << QList<int> { 0 };
    QTest::newRow("assigned") << QList<int> { 10, 20, 30 } << QStringList {} << QList<int> { 0, 10, 30, 60 };
    QTest::newRow("appended one by one") << QList<int> {}
                                         << QStringList { u"+0:5"_s, u"+1:7"_s, u"+2:1"_s, u"+3:4"_s, u"+4:2"_s }
                                         << QList<int> { 0, 5, 12, 13, 17, 19 };
    QTest::newRow("page prepended") << QList<int> { 10, 20 } << QStringList { u"+0:1,2,3"_s }
                                    << QList<int> { 0, 1, 3, 6, 16, 36 };
    QTest::newRow("inserted between") << QList<int> { 10, 20 } << QStringList { u"+1:5"_s }
                                      << QList<int> { 0, 10, 15, 35 };
    QTest::newRow("removed from the end")
        << QList<int> { 10, 20, 30, 40 } << QStringList { u"-2:2"_s } << QList<int> { 0, 10, 30 };
    QTest::newRow("removed from the start")
        << QList<int> { 10, 20, 30, 40 } << QStringList { u"-0:1"_s } << QList<int> { 0, 20, 50, 90 };
    // After "-3:2" the heights 10, 20 and 30 are left, so 7 and 8 start at 60 and 67 and the total
    // is 75. Sums left over from the removed 40 and 50 would show here.
    QTest::newRow("appended after a removal at the end")
        << QList<int> { 10, 20, 30, 40, 50 } << QStringList { u"-3:2"_s, u"+3:7"_s, u"+4:8"_s }
        << QList<int> { 0, 10, 30, 60, 67, 75 };
    QTest::newRow("height grows and shrinks")
        << QList<int> { 10, 20, 30 } << QStringList { u"=0:15"_s, u"=2:5"_s } << QList<int> { 0, 15, 35, 40 };
}

void TestRowHeights::sumsFollowEveryChange()
{
    QFETCH(QList<int>, start);
    QFETCH(QStringList, changes);
    QFETCH(QList<int>, tops);
    RowHeights heights;
    heights.assign({ start.cbegin(), start.cend() });
    for (const QString &change : changes)
        apply(heights, change);
    QCOMPARE(topsOf(heights), tops);
    QCOMPARE(heights.total(), tops.last());
    // Every y finds the row whose span holds it; the rows' ends are the next rows' starts.
    QCOMPARE(heights.rowAt(-1), -1);
    for (int row = 0; row < heights.count(); ++row) {
        QCOMPARE(heights.rowAt(tops.at(row)), row);
        // With tops 0, 10, 30 row 0 answers for y 0 to 9. A row of height 0 would hold no y and
        // fail here, so table rows need heights of at least 1.
        QCOMPARE(heights.rowAt(tops.at(row + 1) - 1), row);
    }
    // The first y past the last row gives count(), unlike a y above the first row, which gives -1.
    QCOMPARE(heights.rowAt(heights.total()), heights.count());
}

// The fixed seed makes every run take the same steps, so a failure can be repeated.
void TestRowHeights::agreesWithPlainSumsOverManyChanges()
{
    // Random appends, inserts, removals and new heights against a plain list.
    QRandomGenerator random(26);
    RowHeights heights;
    std::vector<int> plain;
    for (int step = 0; step < 3000; ++step) {
        // 0 to 3 insert, 4 and 5 remove, 6 to 9 set a height. An empty list inserts whatever was
        // drawn, as the other branches need a row to pick.
        const int kind = int(random.bounded(10));
        const int count = int(plain.size());
        if (kind < 4 || count == 0) {
            // Mostly at the end, as live messages come.
            const int at = kind == 0 ? int(random.bounded(count + 1)) : count;
            // The upper bound is left out: one to three rows, each 1 to 299 high. No height is 0,
            // which the lookup at the end of the step relies on.
            std::vector<int> added(std::size_t(random.bounded(1, 4)));
            for (int &height : added)
                height = int(random.bounded(1, 300));
            heights.insert(at, added);
            plain.insert(plain.begin() + at, added.begin(), added.end());
        } else if (kind < 6) {
            const int at = int(random.bounded(count));
            // Cut to the rows that are left: at 4 of 5 rows, a draw of 3 removes one.
            const int removed = std::min(count - at, int(random.bounded(1, 4)));
            heights.remove(at, removed);
            plain.erase(plain.begin() + at, plain.begin() + at + removed);
        } else {
            const int at = int(random.bounded(count));
            const int height = int(random.bounded(1, 300));
            // Only kind 6 passes the height as exact; the sums must come out the same either way.
            heights.setHeight(at, height, kind == 6);
            plain[std::size_t(at)] = height;
            QCOMPARE(heights.isExact(at), kind == 6);
        }
        QCOMPARE(heights.count(), int(plain.size()));
        QCOMPARE(heights.total(), std::accumulate(plain.begin(), plain.end(), 0));
        if (plain.empty())
            continue;
        const int row = int(random.bounded(int(plain.size())));
        const int top = std::accumulate(plain.begin(), plain.begin() + row, 0);
        QCOMPARE(heights.top(row), top);
        QCOMPARE(heights.height(row), plain[std::size_t(row)]);
        // The offset runs from 0 to height - 1, so y stays inside the row and never reaches the
        // next one's start.
        QCOMPARE(heights.rowAt(top + int(random.bounded(plain[std::size_t(row)]))), row);
    }
}
