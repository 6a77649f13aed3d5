/*
 * Checks that SnapshotListModel turns one list of rows into the next with fitting insert, remove,
 * move and change signals, and ends up holding the new list. rowsOf builds rows from short
 * strings, and SignalLog writes down what the model emits as text that can be compared with a
 * table. In most tests a QAbstractItemModelTester also watches the model and fails the test when a
 * signal and the rows disagree.
 */
#include "tst_snapshot_list_model.h"

#include "ui/kit/snapshot_list_model.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QTest>

using quenli::ui::kit::SnapshotListModel;

namespace {

// Equality covers id and text, so comparing whole lists notices a changed text as well as a wrong
// order.
struct Row {
    QString id;
    QString text;
    bool operator==(const Row &) const = default;
};

/// "a" is the row a with no text, "b:2" the row b with the text "2".
QList<Row> rowsOf(const QStringList &items)
{
    QList<Row> rows;
    for (const QString &item : items) {
        const QStringList parts = item.split(QLatin1Char(':'));
        // value(1) gives an empty string when there is no colon, where at(1) would be out of
        // range.
        rows.append({ parts.at(0), parts.value(1) });
    }
    return rows;
}

/// Every structural and data signal of a model in order: "insert 0-1",
/// "move 3-3>0", "change 1-1", "reset".
struct SignalLog {
    // The handlers hold a pointer to this log, so it must not move; the QObject member already
    // rules out copying. They copy range because it is a local of the constructor.
    explicit SignalLog(QAbstractItemModel &model)
    {
        auto range = [](const char *what, int first, int last) {
            return QLatin1String(what) + QLatin1Char(' ') + QString::number(first) + QLatin1Char('-')
                + QString::number(last);
        };
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context,
            [=, this](const QModelIndex &, int first, int last) { lines.append(range("insert", first, last)); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context,
            [=, this](const QModelIndex &, int first, int last) { lines.append(range("remove", first, last)); });
        // Qt gives the target as the row to insert before, counted before the move. Taking the
        // first of four rows to the end is therefore "move 0-0>4", not >3.
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &context,
            [=, this](const QModelIndex &, int first, int last, const QModelIndex &, int to) {
                lines.append(range("move", first, last) + QLatin1Char('>') + QString::number(to));
            });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &context,
            [=, this](const QModelIndex &from, const QModelIndex &to) {
                lines.append(range("change", from.row(), to.row()));
            });
        QObject::connect(
            &model, &QAbstractItemModel::modelReset, &context, [this] { lines.append(QStringLiteral("reset")); });
    }

    // Receiver of all the connections: when the log is destroyed they are cut with it, so the
    // model can't call into a dead log.
    QObject context;
    QStringList lines;
};

} // namespace

// The expected signals come in a fixed order: removals from the last row up, then moves,
// insertions and changes. Row numbers hold for the list as it stands when the signal is sent, not
// for the list before or after the whole update.
void TestSnapshotListModel::diffEmitsTheSmallestSignals_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("emitted");
    auto L = [](std::initializer_list<const char *> items) {
        QStringList out;
        for (const char *item : items)
            out.append(QString::fromLatin1(item));
        return out;
    };
    QTest::newRow("fill from empty") << L({}) << L({ "a", "b", "c" }) << L({ "insert 0-2" });
    QTest::newRow("append") << L({ "a", "b" }) << L({ "a", "b", "c", "d" }) << L({ "insert 2-3" });
    QTest::newRow("prepend") << L({ "b", "c" }) << L({ "a", "b", "c" }) << L({ "insert 0-0" });
    QTest::newRow("insert between") << L({ "a", "c" }) << L({ "a", "b", "c" }) << L({ "insert 1-1" });
    QTest::newRow("remove a run") << L({ "a", "b", "c", "d" }) << L({ "a", "d" }) << L({ "remove 1-2" });
    QTest::newRow("remove scattered, last first")
        << L({ "a", "b", "c", "d", "e" }) << L({ "b", "d" }) << L({ "remove 4-4", "remove 2-2", "remove 0-0" });
    QTest::newRow("remove all") << L({ "a", "b" }) << L({}) << L({ "remove 0-1" });
    QTest::newRow("change one") << L({ "a", "b:1", "c" }) << L({ "a", "b:2", "c" }) << L({ "change 1-1" });
    QTest::newRow("change a run") << L({ "a", "b", "c" }) << L({ "a:1", "b:1", "c" }) << L({ "change 0-1" });
    QTest::newRow("the same rows") << L({ "a", "b:1" }) << L({ "a", "b:1" }) << L({});
    QTest::newRow("last to first") << L({ "a", "b", "c", "d" }) << L({ "d", "a", "b", "c" }) << L({ "move 3-3>0" });
    QTest::newRow("first to last") << L({ "a", "b", "c", "d" }) << L({ "b", "c", "d", "a" }) << L({ "move 0-0>4" });
    QTest::newRow("swap") << L({ "a", "b" }) << L({ "b", "a" }) << L({ "move 0-0>2" });
    QTest::newRow("moved and changed") << L({ "a", "b:1" }) << L({ "b:2", "a" }) << L({ "move 0-0>2", "change 0-0" });
    // Step by step: removing row 1 leaves a, c, d; moving row 2 to 0 gives d, a, c; inserting at 1
    // gives d, x, a, c; then the new text of d changes row 0.
    QTest::newRow("remove, move, insert, change") << L({ "a", "b", "c", "d" }) << L({ "d:2", "x", "a", "c" })
                                                  << L({ "remove 1-1", "move 2-2>0", "insert 1-1", "change 0-0" });
    // The first row with an id wins: the second a is dropped along with its text, so no change is
    // reported for row 0.
    QTest::newRow("a repeated id shows once") << L({ "a" }) << L({ "a", "b", "a:2" }) << L({ "insert 1-1" });
}

void TestSnapshotListModel::diffEmitsTheSmallestSignals()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QStringList, emitted);
    SnapshotListModel<Row> model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows(rowsOf(before));
    // Created after the first setRows(), so that only the step from before to after is logged.
    SignalLog log(model);
    model.setRows(rowsOf(after));
    QCOMPARE(log.lines, emitted);
    QList<Row> expected = rowsOf(after);
    // The model leaves out the second a, which is the last row of this list.
    if (QTest::currentDataTag() == QByteArray("a repeated id shows once"))
        expected.removeLast();
    QCOMPARE(model.rows(), expected);
}

void TestSnapshotListModel::resetIsForANewSourceOnly()
{
    SnapshotListModel<Row> model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows(rowsOf({ QStringLiteral("a"), QStringLiteral("b") }));
    SignalLog log(model);
    // The row b is in both lists, yet reset() compares nothing and sends a single signal;
    // setRows() would have removed a and inserted c.
    model.reset(rowsOf({ QStringLiteral("b"), QStringLiteral("c") }));
    QCOMPARE(log.lines, QStringList { QStringLiteral("reset") });
    QCOMPARE(model.rows(), rowsOf({ QStringLiteral("b"), QStringLiteral("c") }));
}

void TestSnapshotListModel::answersIdAndRoleData()
{
    SnapshotListModel<Row> model(
        [](const Row &row, int role) { return role == Qt::DisplayRole ? QVariant(row.text.toUpper()) : QVariant(); });
    model.setRows(rowsOf({ QStringLiteral("a:first"), QStringLiteral("b:second") }));
    const QModelIndex second = model.index(1);
    // The function given to the model returns nothing for this role, so the id comes from the
    // model itself.
    QCOMPARE(second.data(quenli::ui::kit::kIdRole).toString(), QStringLiteral("b"));
    QCOMPARE(second.data(Qt::DisplayRole).toString(), QStringLiteral("SECOND"));
    QVERIFY(!second.data(Qt::DecorationRole).isValid());
    QCOMPARE(model.indexOf(QStringLiteral("a")), 0);
    QCOMPARE(model.indexOf(QStringLiteral("z")), -1);
}

// One model lives through all 300 rounds, so each round diffs against the shuffled list of the
// round before. The fixed seed repeats the same lists on every run, which makes a failure
// reproducible.
void TestSnapshotListModel::anySnapshotEndsEqual()
{
    // Shuffled, thinned and grown lists with changed texts, under the model tester.
    QRandomGenerator random(25);
    SnapshotListModel<Row> model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (int round = 0; round < 300; ++round) {
        QList<Row> next;
        // Each id is tried once and left out about one time in three, so no id repeats within a
        // list. A repeated one would be dropped by the model and break the comparison below.
        for (int id = 0; id < 12; ++id) {
            if (random.bounded(3) == 0)
                continue;
            next.append({ QString::number(id), QString::number(random.bounded(2)) });
        }
        // Shuffles from the end, swapping each row with itself or one before it. For an empty list
        // i starts at -1 and the loop doesn't run.
        for (int i = int(next.size()) - 1; i > 0; --i)
            next.swapItemsAt(i, int(random.bounded(i + 1)));
        model.setRows(next);
        QCOMPARE(model.rows(), next);
    }
}
