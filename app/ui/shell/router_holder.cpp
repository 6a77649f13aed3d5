/*
 * Turns bursts of change reports into one check per event-loop turn, and swaps the router only if
 * the state read then differs from the one it was built with.
 */
#include "ui/shell/router_holder.h"

#include <QTimer>

namespace quenli::ui::shell {

RouterHolder::RouterHolder(std::function<AuthRouteState()> read, QObject *parent)
    : QObject(parent)
    , m_read(std::move(read))
    , m_router(std::make_unique<Router>(m_read()))
{
}

RouterHolder::~RouterHolder() = default;

void RouterHolder::sourcesChanged()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, &RouterHolder::recheck);
}

void RouterHolder::recheck()
{
    // Cleared before the read, so a change reported from here on schedules another check.
    m_scheduled = false;
    const AuthRouteState state = m_read();
    if (state == m_router->state())
        return;
    // The old router goes after its watchers have moved to the new one.
    std::unique_ptr<Router> old = std::exchange(m_router, std::make_unique<Router>(state));
    emit routerReplaced(m_router.get());
    // release() gives up ownership first; otherwise the unique_ptr would delete the router too.
    old.release()->deleteLater();
}

} // namespace quenli::ui::shell
