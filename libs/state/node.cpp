/*
 * Spreads changes through a graph of nodes in two phases. changed() walks the dependents
 * synchronously and collects the nodes whose runEffect() must wait until the walk is over, while
 * subscribers hear from a queued flush(). Subscribers and dependents share one count, and when it
 * falls to zero an auto-disposing node queues a check that ends it.
 */
#include "state/node.h"

#include <algorithm>

namespace quenli::state {

namespace detail {

Subscriber::Subscriber(QObject *context, Node *node)
    : QObject(context)
    , m_node(node)
{
    Q_ASSERT(context);
    node->addSubscriber(this);
}

Subscriber::~Subscriber()
{
    detach();
}

void Subscriber::cancel()
{
    detach();
    deleteLater();
}

void Subscriber::detach()
{
    if (Node *node = m_node.data())
        node->removeSubscriber(this);
    // flush() works on a copy of the list and skips a subscriber whose node is no longer this one,
    // so clearing it silences a cancelled subscriber at once.
    m_node = nullptr;
}

} // namespace detail

Node::Node(QObject *parent)
    : QObject(parent)
{
}

Node::~Node()
{
    for (const auto &source : m_sources) {
        if (source) {
            std::erase(source->m_dependents, this);
            source->release();
        }
    }
}

quint64 Node::revision()
{
    sync();
    return m_revision;
}

void Node::setAutoDispose(bool on)
{
    m_autoDispose = on;
    // Covers a node that has had no watcher yet, whose count would not fall to zero through
    // release().
    if (on && m_watchers == 0)
        scheduleDisposeCheck();
}

void Node::changed()
{
    ++m_revision;
    scheduleFlush();
    Effects effects;
    notifyDependents(effects);
    for (const auto &node : effects) {
        if (node)
            node->runEffect();
    }
}

void Node::notifyDependents(Effects &effects)
{
    const auto dependents = m_dependents;
    for (const auto &dependent : dependents) {
        if (dependent)
            dependent->sourceChanged(this, effects);
    }
}

void Node::sourceChanged(Node *, Effects &effects)
{
    // When two derived values feed one holder, a change in their common source queues that holder
    // once, not twice.
    if (std::find(effects.begin(), effects.end(), this) == effects.end())
        effects.emplace_back(this);
}

void Node::track(Node *source)
{
    m_sources.emplace_back(source);
    source->m_dependents.emplace_back(this);
    source->retain();
}

void Node::untrack(Node *source)
{
    const auto it = std::find(m_sources.begin(), m_sources.end(), source);
    if (it == m_sources.end())
        return;
    m_sources.erase(it);
    std::erase(source->m_dependents, this);
    source->release();
}

void Node::instanceBuilt()
{
    if (m_watchers == 0)
        scheduleDisposeCheck();
}

void Node::addSubscriber(detail::Subscriber *subscriber)
{
    m_subscribers.emplace_back(subscriber);
    retain();
}

void Node::removeSubscriber(detail::Subscriber *subscriber)
{
    const auto it = std::find(m_subscribers.begin(), m_subscribers.end(), subscriber);
    if (it == m_subscribers.end())
        return;
    m_subscribers.erase(it);
    release();
}

void Node::retain()
{
    ++m_watchers;
}

void Node::release()
{
    if (--m_watchers == 0)
        scheduleDisposeCheck();
}

void Node::scheduleFlush()
{
    if (m_flushPending || m_subscribers.empty())
        return;
    m_flushPending = true;
    QMetaObject::invokeMethod(this, &Node::flush, Qt::QueuedConnection);
}

void Node::flush()
{
    // Cleared before the calls, so a change made by a subscriber queues another flush instead of
    // being lost.
    m_flushPending = false;
    // A subscriber may delete or add others while it runs.
    const auto subscribers = m_subscribers;
    for (const auto &subscriber : subscribers) {
        if (subscriber && subscriber->node() == this)
            subscriber->deliver();
    }
}

void Node::scheduleDisposeCheck()
{
    if (!m_autoDispose || m_disposeCheckPending)
        return;
    m_disposeCheckPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_disposeCheckPending = false;
            // Tested again because a watcher may have joined between the queueing and this call.
            if (m_autoDispose && m_watchers == 0) {
                dispose();
                emit autoDisposed();
            }
        },
        Qt::QueuedConnection);
}

} // namespace quenli::state
