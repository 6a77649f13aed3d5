#include "tst_binding.h"

#include "fixtures.h"
#include "state/cell.h"
#include "state/verbs.h"

#include <QLabel>
#include <QTest>

using namespace quenli;
using namespace quenli::state;
using namespace quenli::state::testing;
using namespace Qt::StringLiterals;

namespace {
class Names : public Notifier<QStringList> {
public:
    void add(const QString &name) { publish(state() + QStringList { name }); }
};
} // namespace

void TestBinding::cleanup()
{
    drain();
}

// The callbacks touch the widget, so a call after deletion is a use after free
// that the sanitizer build reports.
void TestBinding::deletedWidgetIsNeverCalled()
{
    Names names;
    Cell<QString> selected;
    auto *label = new QLabel;
    int calls = 0;
    watch(label, names, [label, &calls](const QStringList &list) {
        ++calls;
        label->setText(list.join(u','));
    });
    listen(label, selected, [label, &calls](const QString &, const QString &next) {
        ++calls;
        label->setText(next);
    });
    listen(label, names, [label, &calls](const QStringList &, const QStringList &) {
        ++calls;
        label->clear();
    });
    QCOMPARE(calls, 1);

    names.add(u"ada"_s);
    delete label;
    selected.set(u"c1"_s);
    turn();
    names.add(u"bob"_s);
    drain();
    QCOMPARE(calls, 1);
    QCOMPARE(names.watcherCount(), 0);
    QCOMPARE(selected.watcherCount(), 0);
}

void TestBinding::widgetDeletedByAnEarlierCallbackIsSkipped()
{
    Names names;
    Cell<int> cell(0);
    auto *first = new QLabel;
    auto *second = new QLabel;
    QStringList calls;
    QPointer<QLabel> secondGuard = second;
    watch(first, names, [&](const QStringList &list) {
        calls << u"first"_s;
        if (!list.isEmpty())
            delete secondGuard.data();
    });
    watch(second, names, [&, second](const QStringList &list) {
        calls << u"second"_s;
        second->setText(list.join(u','));
    });
    listen(first, cell, [&](int, int) {
        calls << u"first listener"_s;
        delete secondGuard.data();
    });
    listen(second, cell, [&, second](int, int next) {
        calls << u"second listener"_s;
        second->setNum(next);
    });

    names.add(u"ada"_s);
    turn();
    QCOMPARE(calls, (QStringList { u"first"_s, u"second"_s, u"first"_s }));
    second = new QLabel;
    secondGuard = second;
    listen(second, cell, [&, second](int, int next) {
        calls << u"second listener"_s;
        second->setNum(next);
    });
    cell.set(1);
    QCOMPARE(calls.mid(3), QStringList { u"first listener"_s });
    delete first;
}

void TestBinding::callbackMayCancelItsOwnSubscription()
{
    Names names;
    QObject screen;
    int calls = 0;
    Subscription subscription;
    subscription = watch(&screen, names, [&](const QStringList &list) {
        ++calls;
        if (!list.isEmpty())
            subscription.cancel();
    });
    QVERIFY(subscription.isActive());

    names.add(u"ada"_s);
    turn();
    QVERIFY(!subscription.isActive());
    names.add(u"bob"_s);
    drain();
    QCOMPARE(calls, 2);
    QCOMPARE(names.watcherCount(), 0);
}

void TestBinding::widgetMayOutliveTheHolder()
{
    QLabel label;
    int calls = 0;
    {
        Names names;
        watch(&label, names, [&](const QStringList &) { ++calls; });
        names.add(u"ada"_s);
    }
    drain();
    QCOMPARE(calls, 1);
}
