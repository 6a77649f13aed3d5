/*
 * Checks how QuickReactionsNotifier reads its list from preferences, changes one entry and saves
 * it. Each test keeps its preferences file in a temporary folder, so runs share no stored state.
 * The holder takes its list from Preferences when it is built, which is why a stored list has to
 * be in place before that.
 */
#include "tst_quick_reactions.h"

#include "core/errors.h"
#include "core/preferences.h"
#include "holder_fixture.h"
#include "providers/quick_reactions_notifier.h"
#include "state/verbs.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;
using providers::QuickReactionsNotifier;

namespace {

const QString kKey = QStringLiteral("quenli-quick-reactions");

// Gives count different one-letter strings, so letters(3) is a, b, c.
QStringList letters(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QString(QChar(u'a' + i)));
    return list;
}

} // namespace

void TestQuickReactions::storedListIsUsedOnlyWhenSevenLong_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("used");
    // Minus one means nothing is stored at all, unlike a stored list of the wrong length.
    QTest::newRow("none") << -1 << false;
    QTest::newRow("six") << 6 << false;
    QTest::newRow("seven") << 7 << true;
    QTest::newRow("eight") << 8 << false;
}

void TestQuickReactions::storedListIsUsedOnlyWhenSevenLong()
{
    QFETCH(int, stored);
    QFETCH(bool, used);
    QTemporaryDir dir;
    core::Preferences preferences(dir.filePath(QStringLiteral("preferences.json")));
    if (stored >= 0)
        preferences.setStringList(kKey, letters(stored));
    QuickReactionsNotifier holder(preferences);
    QCOMPARE(holder.state(), used ? letters(7) : QuickReactionsNotifier::defaults());
    holder.dispose();
}

void TestQuickReactions::setPublishesThenStores()
{
    const QStringList defaults = QuickReactionsNotifier::defaults();
    QCOMPARE(defaults.size(), 7);
    // The heart is two code units: U+2764 and the variation selector U+FE0F.
    QCOMPARE(defaults.at(1), QString::fromUtf16(u"\u2764\uFE0F"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    {
        // The inner scope ends this Preferences object before a second one opens the same path.
        core::Preferences preferences(path);
        QuickReactionsNotifier holder(preferences);
        QStringList seen;
        QObject context;
        // The callback writes to seen by reference, so seen is declared before context and
        // outlives it.
        state::watch(&context, holder, [&](const QStringList &list) { seen = list; });
        const auto revision = holder.revision();
        // With seven entries the valid indexes are 0 to 6; 7 and -1 must neither publish nor
        // store.
        QUENLI_RUN(holder.set(7, QStringLiteral("x")));
        QUENLI_RUN(holder.set(-1, QStringLiteral("x")));
        QCOMPARE(holder.revision(), revision);
        QVERIFY(!preferences.contains(kKey));

        QUENLI_RUN(holder.set(0, QStringLiteral("x")));
        QCOMPARE(holder.state().first(), QStringLiteral("x"));
        // Waits, so the check doesn't rely on the callback having run by the time set finishes.
        QVERIFY(waitUntil([&] { return seen.value(0) == QStringLiteral("x"); }));
        holder.dispose();
    }
    core::Preferences restarted(path);
    QuickReactionsNotifier holder(restarted);
    QStringList expected = defaults;
    expected[0] = QStringLiteral("x");
    QCOMPARE(holder.state(), expected);
    holder.dispose();
}

void TestQuickReactions::failedStoreKeepsTheNewList()
{
    QTemporaryDir dir;
    // A folder stands where the file should go, so saving fails.
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    QVERIFY(QDir().mkpath(path));
    core::Preferences preferences(path);
    QuickReactionsNotifier holder(preferences);
    // The new entry is published before the save, so the error reaches the caller while the state
    // keeps y.
    QVERIFY_THROWS_EXCEPTION(core::PlainError, runTask(holder.set(2, QStringLiteral("y"))));
    QCOMPARE(holder.state().at(2), QStringLiteral("y"));
    holder.dispose();
}
