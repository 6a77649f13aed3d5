#pragma once

// Shared pieces of the state tests: a backend whose calls finish when the
// test says so, a notifier that loads from it, and event-loop turns.

#include "core/error_zone.h"
#include "state/notifier.h"

#include <QCoroTask>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <coroutine>
#include <memory>

namespace quenli::state::testing {

/// Runs one event-loop turn: what was posted before it (coalesced
/// publications, disposal checks) runs now.
void turn();
/// Runs turns until nothing is posted any more, deferred deletions included.
void drain();

/// One call of the fake backend, finished by the test.
struct PendingCall {
    QString key;
    QString value;
    QString failure;
    bool finished = false;
    std::coroutine_handle<> waiter;
};

/// Its calls finish when the test says so, and resume their caller at once.
class FakeBackend {
public:
    /// Completes with the value given to succeed(), or throws PlainError on fail().
    [[nodiscard]] QCoro::Task<QString> fetch(QString key);

    int calls() const { return m_calls.size(); }
    QString keyOf(int call) const { return m_calls.at(call)->key; }
    void succeed(int call, const QString &value);
    void fail(int call, const QString &message);

private:
    void finish(PendingCall &call);
    QList<std::shared_ptr<PendingCall>> m_calls;
};

/// A real-time channel stand-in: the test emits changes, holders close it.
class FakeChannel : public QObject {
    Q_OBJECT
public:
    bool closed = false;
signals:
    void changed();
};

/// Records how notifier instances ended.
struct Journal {
    int built = 0;
    int disposals = 0;
    int dropped = 0;
    QStringList keys;
};

/// Loads its key from the backend at construction, like every loading holder.
class ItemsNotifier : public Notifier<QStringList> {
public:
    ItemsNotifier(FakeBackend &backend, core::ErrorZone &zone, QString key, Journal &journal);

    QString key() const { return m_key; }
    QPointer<QTimer> ticker() const { return m_ticker; }
    /// Publishes without a backend call.
    void add(const QString &item) { publish(state() + QStringList { item }); }

private:
    [[nodiscard]] QCoro::Task<> load();

    FakeBackend &m_backend;
    QString m_key;
    Journal &m_journal;
    QPointer<QTimer> m_ticker;
};

} // namespace quenli::state::testing
