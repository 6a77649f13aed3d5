/*
 * Ends an instance at most once: the disposed flag and the token change before anything else, so
 * hooks already see a false Alive.
 */
#include "state/lifetime.h"

#include <QTimer>

namespace quenli::state {

Lifetime::Lifetime()
    : m_token(std::make_shared<const int>(0))
{
}

void Lifetime::onDispose(std::function<void()> hook)
{
    if (m_disposed)
        hook();
    else
        m_hooks.push_back(std::move(hook));
}

void Lifetime::dispose(QObject *owner)
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_token.reset();
    if (owner) {
        // findChildren searches recursively, so timers parented to nested child objects stop too.
        const auto timers = owner->findChildren<QTimer *>();
        for (QTimer *timer : timers)
            timer->stop();
    }
    // A hook may register another; take the list first.
    const auto hooks = std::exchange(m_hooks, {});
    for (const auto &hook : hooks)
        hook();
}

} // namespace quenli::state
