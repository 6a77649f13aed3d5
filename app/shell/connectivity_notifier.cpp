/*
 * Combines the machine's network state with the backend's answers into one online flag. Platform
 * events enter through apply() and backend changes through the connection made in followBackend();
 * both store their half and call update(), which emits onlineChanged only when the combined value
 * differs.
 */
#include "shell/connectivity_notifier.h"

#include "supabase/backend_reachability.h"

#include <QPointer>

namespace quenli::shell {

ConnectivityNotifier::ConnectivityNotifier(platform::ConnectivityService *service, QObject *parent)
    : QObject(parent)
    , m_service(service)
{
    if (!m_service)
        return;
    if (const auto kinds = m_service->connectionKinds())
        apply(*kinds);
    // The guard turns a callback that comes after destruction into a no-op.
    QPointer<ConnectivityNotifier> guard(this);
    m_token = m_service->addListener([guard](QList<platform::ConnectionKind> kinds) {
        if (guard)
            guard->apply(kinds);
    });
}

ConnectivityNotifier::~ConnectivityNotifier()
{
    if (m_service)
        m_service->removeListener(m_token);
}

bool ConnectivityNotifier::onlineFor(const QList<platform::ConnectionKind> &kinds)
{
    // An empty list therefore counts as online.
    return !kinds.contains(platform::ConnectionKind::None);
}

void ConnectivityNotifier::followBackend(supabase::BackendReachability &backend)
{
    // Read once now, since the signal brings only later values.
    m_backendAnswers = backend.isReachable();
    connect(&backend, &supabase::BackendReachability::reachableChanged, this, [this](bool reachable) {
        m_backendAnswers = reachable;
        update();
    });
    update();
}

void ConnectivityNotifier::apply(const QList<platform::ConnectionKind> &kinds)
{
    m_networkOnline = onlineFor(kinds);
    update();
}

void ConnectivityNotifier::update()
{
    const bool online = m_networkOnline && m_backendAnswers;
    if (online == m_online)
        return;
    m_online = online;
    emit onlineChanged(online);
}

} // namespace quenli::shell
