#include "tst_derived.h"

#include "fixtures.h"
#include "state/cell.h"
#include "state/derived.h"
#include "state/holder.h"
#include "state/verbs.h"

#include <QTest>

using namespace quenli::state;
using namespace quenli::state::testing;
using namespace Qt::StringLiterals;

namespace {
class Probe : public Notifier<int> { };
} // namespace

void TestDerived::cleanup()
{
    drain();
}

void TestDerived::equalResultDoesNotPublish()
{
    Cell<int> user(1);
    Derived<bool> signedIn({ &user }, [&] { return user.read() > 0; });
    int builds = 0;
    Holder<Probe> perUser({ &signedIn }, [&] {
        ++builds;
        return std::make_unique<Probe>();
    });
    QObject screen;
    QList<bool> seen;
    watch(&screen, signedIn, [&](bool value) { seen << value; });
    perUser.read();

    // New inputs, the same result: no publication, no rebuild.
    user.set(2);
    turn();
    user.set(3);
    turn();
    QCOMPARE(seen, QList<bool> { true });
    QCOMPARE(builds, 1);

    user.set(-1);
    turn();
    QCOMPARE(seen, (QList<bool> { true, false }));
    QCOMPARE(builds, 2);
}

void TestDerived::diamondSeesConsistentInputs()
{
    Cell<int> base(1);
    Derived<int> doubled({ &base }, [&] { return base.read() * 2; });
    QList<QPair<int, int>> inputs;
    Derived<int> sum({ &base, &doubled }, [&] {
        inputs << qMakePair(base.read(), doubled.read());
        return base.read() + doubled.read();
    });
    QObject screen;
    QList<int> seen;
    watch(&screen, sum, [&](int value) { seen << value; });

    base.set(2);
    base.set(5);
    turn();
    QCOMPARE(seen, (QList<int> { 3, 15 }));
    for (const auto &[b, d] : inputs)
        QCOMPARE(d, b * 2);
}

void TestDerived::readIsCurrentBeforeThePublication()
{
    Cell<QString> selected(u"c1"_s);
    Derived<QString> title({ &selected }, [&] { return u"# "_s + selected.read(); });
    QObject screen;
    QStringList seen;
    watch(&screen, title, [&](const QString &value) { seen << value; });

    selected.set(u"c2"_s);
    QCOMPARE(title.read(), u"# c2"_s);
    QCOMPARE(seen, QStringList { u"# c1"_s });
    turn();
    QCOMPARE(seen, (QStringList { u"# c1"_s, u"# c2"_s }));
}
