#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

namespace quenli::state {

class Node;

namespace detail {

/// One watch or listen. A child of its context object, so that it goes when
/// the context goes and a deleted widget is never called.
class Subscriber : public QObject {
public:
    Subscriber(QObject *context, Node *node);
    ~Subscriber() override;

    Node *node() const { return m_node; }
    /// Unhooks from the node at once (its watcher count drops) and deletes itself later,
    /// so that a callback may end its own subscription.
    void cancel();
    /// The node published (at most once per event-loop turn).
    virtual void deliver() { }

protected:
    quint64 m_seen = 0;

private:
    void detach();
    QPointer<Node> m_node;
};

} // namespace detail

/// Ends a watch or listen before its context goes. Dropping the handle ends nothing.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(detail::Subscriber *subscriber)
        : m_subscriber(subscriber)
    {
    }

    void cancel()
    {
        if (m_subscriber)
            m_subscriber->cancel();
        m_subscriber = nullptr;
    }
    bool isActive() const { return m_subscriber && m_subscriber->node(); }

private:
    QPointer<detail::Subscriber> m_subscriber;
};

/// Base of every holder that can be watched. It numbers its snapshots (a
/// watcher compares the number, never the values), tells dependent holders of a
/// change at once, and publishes to watchers at most once per event-loop turn.
class Node : public QObject {
    Q_OBJECT

public:
    ~Node() override;

    /// The number of the current snapshot; brings a lazily computed one up to date first.
    quint64 revision();
    /// Watches, listens and dependent holders that keep this one alive.
    int watcherCount() const { return m_watchers; }

    /// An auto-disposed holder ends its instance one event-loop turn after its
    /// last watcher left, unless a new watcher came in that turn.
    void setAutoDispose(bool on);
    bool isAutoDispose() const { return m_autoDispose; }

    /// Ends the current instance (hooks run, timers stop). A holder builds a
    /// fresh one on its next use; a notifier stays ended.
    virtual void dispose() { }

signals:
    /// The instance ended for lack of watchers; a family forgets the key.
    void autoDisposed();

protected:
    explicit Node(QObject *parent = nullptr);

    using Effects = std::vector<QPointer<Node>>;

    /// A new snapshot: dependents hear of it now, watchers at the end of the turn.
    void changed();
    /// Makes this node depend on `source`: the source stays alive while this
    /// node exists and reports its changes to sourceChanged().
    void track(Node *source);
    void untrack(Node *source);

    /// A source changed. The default queues runEffect(), which runs once the
    /// change has reached every dependent, so that it sees consistent values.
    virtual void sourceChanged(Node *source, Effects &effects);
    virtual void runEffect() { }
    /// Brings a lazily computed snapshot up to date.
    virtual void sync() { }

    /// For changes made while a change propagates.
    void bumpRevision() { ++m_revision; }
    void scheduleFlush();
    void notifyDependents(Effects &effects);
    /// An instance was built: an auto-disposed one that nobody watches ends next turn.
    void instanceBuilt();

    /// Subscribers in registration order (cells call their listeners with it).
    std::vector<QPointer<detail::Subscriber>> subscribers() const { return m_subscribers; }

private:
    friend class detail::Subscriber;
    void addSubscriber(detail::Subscriber *subscriber);
    void removeSubscriber(detail::Subscriber *subscriber);
    void retain();
    void release();
    void flush();
    void scheduleDisposeCheck();

    std::vector<QPointer<Node>> m_sources;
    std::vector<QPointer<Node>> m_dependents;
    std::vector<QPointer<detail::Subscriber>> m_subscribers;
    quint64 m_revision = 0;
    int m_watchers = 0;
    bool m_flushPending = false;
    bool m_disposeCheckPending = false;
    bool m_autoDispose = false;
};

namespace detail {

/// The revisions of a holder's sources when its instance was built, so that it
/// rebuilds only when one of them really published.
class SourceStamp {
public:
    explicit SourceStamp(std::vector<Node *> sources)
        : m_sources(sources.begin(), sources.end())
    {
    }

    void take()
    {
        m_seen.clear();
        for (const auto &source : m_sources)
            m_seen.push_back(source ? source->revision() : 0);
    }
    bool moved()
    {
        for (std::size_t i = 0; i < m_sources.size(); ++i) {
            if (m_sources[i] && m_sources[i]->revision() != m_seen[i])
                return true;
        }
        return false;
    }

private:
    std::vector<QPointer<Node>> m_sources;
    std::vector<quint64> m_seen;
};

} // namespace detail

} // namespace quenli::state
