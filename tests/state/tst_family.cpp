#include "tst_family.h"

#include "fixtures.h"
#include "state/async_value.h"
#include "state/cell.h"
#include "state/derived.h"
#include "state/family.h"
#include "state/verbs.h"

#include <QTest>

using namespace quenli;
using namespace quenli::state;
using namespace quenli::state::testing;
using namespace Qt::StringLiterals;

using PanelKey = std::pair<QString, QString>;

void TestFamily::cleanup()
{
    drain();
}

void TestFamily::autoDisposedMemberEndsAndItsKeyIsForgotten()
{
    FakeBackend backend;
    core::ErrorZone zone;
    Journal journal;
    Family<PanelKey, ItemsNotifier> panels(
        [&](const PanelKey &key) {
            return std::make_unique<ItemsNotifier>(backend, zone, key.first + u':' + key.second, journal);
        },
        Disposal::AutoDispose);
    auto shown = std::make_unique<QObject>();
    QObject other;
    watch(shown.get(), panels({ u"s1"_s, u"e1"_s }), [](const QStringList &) {});
    watch(&other, panels({ u"s1"_s, u"e2"_s }), [](const QStringList &) {});

    shown.reset();
    turn();
    QCOMPARE(journal.disposals, 1);
    QVERIFY(!panels.contains({ u"s1"_s, u"e1"_s }));
    QVERIFY(panels.contains({ u"s1"_s, u"e2"_s }));

    // Its late load is dropped; the key comes back as a fresh member.
    backend.succeed(0, u"late"_s);
    QCOMPARE(journal.dropped, 1);
    QObject again;
    watch(&again, panels({ u"s1"_s, u"e1"_s }), [](const QStringList &) {});
    QCOMPARE(journal.built, 3);
    QVERIFY(panels({ u"s1"_s, u"e1"_s }).state().isEmpty());
    backend.succeed(1, u"x"_s);
    backend.succeed(2, u"y"_s);
}

void TestFamily::keptMembersStayCached()
{
    FakeBackend backend;
    Family<QString, AsyncValue<QString>> marketplace([&](const QString &query) {
        return std::make_unique<AsyncValue<QString>>(
            [&backend, query](Scope &) -> QCoro::Task<QString> { co_return co_await backend.fetch(query); });
    });
    {
        QObject screen;
        watch(&screen, marketplace(u"poll"_s), [](const Async<QString> &) {});
    }
    backend.succeed(0, u"listing"_s);
    drain();

    QObject screen;
    QString shown;
    watch(
        &screen, marketplace(u"poll"_s), [&](const Async<QString> &state) { shown = state.data.value_or(QString()); });
    QCOMPARE(shown, u"listing"_s);
    QCOMPARE(backend.calls(), 1);
}

void TestFamily::derivedFamilyIsKeyedByValue()
{
    Cell<quint64> mask(0b01);
    Family<int, Derived<bool>> hasPermission([&](const int &bit) {
        return std::make_unique<Derived<bool>>(
            std::initializer_list<Node *> { &mask }, [&mask, bit] { return (mask.read() >> bit) & 1; });
    });
    QObject screen;
    QList<bool> bit0;
    QList<bool> bit1;
    watch(&screen, hasPermission(0), [&](bool on) { bit0 << on; });
    watch(&screen, hasPermission(1), [&](bool on) { bit1 << on; });
    QCOMPARE(&hasPermission(0), &hasPermission(0));

    mask.set(0b11);
    turn();
    QCOMPARE(bit0, QList<bool> { true });
    QCOMPARE(bit1, (QList<bool> { false, true }));
}
