/*
 * Keeps the current location for one fixed authentication state. The constructor and go() both
 * pass through redirect(), so the location is one of the four known paths.
 */
#include "ui/shell/router.h"

namespace quenli::ui::shell {

Router::Router(AuthRouteState state, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_location(redirect(state.loading, state.authenticated, QLatin1String(kDashboard)))
{
}

QString Router::redirect(bool loading, bool authenticated, const QString &location)
{
    // The query is dropped: "/login?a=1" is matched, and returned, as "/login".
    QString path = location.section(QLatin1Char('?'), 0, 0);
    const bool known = path == QLatin1String(kLoading) || path == QLatin1String(kLogin)
        || path == QLatin1String(kSignup) || path == QLatin1String(kDashboard);
    if (!known)
        path = QLatin1String(kDashboard);
    const bool onSignIn = path == QLatin1String(kLogin) || path == QLatin1String(kSignup);
    // Loading outranks the requested path, so this test comes before the sign-in rules.
    if (loading)
        return QLatin1String(kLoading);
    if (!authenticated && !onSignIn)
        return QLatin1String(kLogin);
    if (authenticated && (onSignIn || path == QLatin1String(kLoading)))
        return QLatin1String(kDashboard);
    return path;
}

void Router::go(const QString &path)
{
    const QString next = redirect(m_state.loading, m_state.authenticated, path);
    // Compared after the redirect, so a request that ends at the current page emits nothing.
    if (next == m_location)
        return;
    m_location = next;
    emit locationChanged(m_location);
}

} // namespace quenli::ui::shell
