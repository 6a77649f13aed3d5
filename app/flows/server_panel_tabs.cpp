/*
 * Tracks which extension panel is chosen for the current server and stores that choice under a key
 * per server. setServer reads the stored id but holds it as pending, and setExtensions supplies
 * the list it is matched against. Since setServer drops the old list, the new server's list must
 * be set after it.
 */
#include "flows/server_panel_tabs.h"

#include "core/preferences.h"

#include <algorithm>

namespace quenli::flows {

QString panelTabKey(const QString &serverId)
{
    // Server "s1" gives the key "quenli-panel-tab:s1".
    return QStringLiteral("quenli-panel-tab:") + serverId;
}

QList<models::ServerExtension> panelExtensionsOf(const QList<models::ServerExtension> &extensions)
{
    QList<models::ServerExtension> panels;
    for (const models::ServerExtension &extension : extensions) {
        if (extension.permissions.contains(QStringLiteral("add_panel")))
            panels.append(extension);
    }
    return panels;
}

ServerPanelTabs::ServerPanelTabs(core::Preferences &preferences)
    : m_preferences(preferences)
{
}

void ServerPanelTabs::setServer(const std::optional<QString> &serverId)
{
    // Setting the same server again must not throw away its list and current choice.
    if (serverId == m_serverId)
        return;
    m_serverId = serverId;
    m_chosen.reset();
    // Without this, the new server's stored choice could be judged by the old server's extensions.
    m_extensions.reset();
    m_pending = serverId ? m_preferences.getString(panelTabKey(*serverId)) : std::nullopt;
}

void ServerPanelTabs::setExtensions(const std::optional<QList<models::ServerExtension>> &panelExtensions)
{
    m_extensions = panelExtensions;
    settle();
}

void ServerPanelTabs::choose(const std::optional<QString> &extensionId)
{
    m_chosen = extensionId;
    // An explicit choice made before the list arrives beats the stored one, which would otherwise
    // replace it in settle.
    m_pending.reset();
    if (!m_serverId)
        return;
    if (extensionId)
        m_preferences.setString(panelTabKey(*m_serverId), *extensionId);
    else
        m_preferences.remove(panelTabKey(*m_serverId));
}

void ServerPanelTabs::settle()
{
    // With no list, the pending and chosen ids are both kept until one arrives.
    if (!m_extensions)
        return;
    const auto known = [this](const std::optional<QString> &id) {
        return id && std::any_of(m_extensions->cbegin(), m_extensions->cend(), [&id](const models::ServerExtension &e) {
            return e.extensionId == *id;
        });
    };
    if (m_pending) {
        // Matched once against the first list that arrives; the key stays either way.
        if (known(m_pending))
            m_chosen = m_pending;
        m_pending.reset();
    }
    // Also covers an extension that disappears later: the member list shows again, but the stored
    // key is kept. With "e1" chosen and a list holding only "e2", the choice becomes none.
    if (m_chosen && !known(m_chosen))
        m_chosen.reset();
}

} // namespace quenli::flows
