#pragma once

#include "models/server_extension.h"

#include <QList>
#include <QString>

#include <optional>

namespace quenli::core {
class Preferences;
}

namespace quenli::flows {

/// The preference key of a server's chosen side panel.
QString panelTabKey(const QString &serverId);

/// The enabled extensions of a server that bring a side panel, in order.
QList<models::ServerExtension> panelExtensionsOf(const QList<models::ServerExtension> &extensions);

/// Which side panel the server panel shows: the member list (none) or an
/// extension's. Each server remembers its choice in the preferences; on a
/// server change the member list shows until the stored choice can be
/// matched against the server's extension list, which it waits for.
class ServerPanelTabs {
public:
    explicit ServerPanelTabs(core::Preferences &preferences);

    void setServer(const std::optional<QString> &serverId);
    /// The server's panel extensions once known; none while loading or after a failure.
    void setExtensions(const std::optional<QList<models::ServerExtension>> &panelExtensions);
    /// The user's choice: stored (the member list removes the key).
    void choose(const std::optional<QString> &extensionId);

    /// The server's panel extensions last set, none since a server change.
    const std::optional<QList<models::ServerExtension>> &extensions() const { return m_extensions; }
    /// The extension id whose panel shows, or none for the member list.
    const std::optional<QString> &chosen() const { return m_chosen; }

private:
    void settle();

    core::Preferences &m_preferences;
    std::optional<QString> m_serverId;
    std::optional<QList<models::ServerExtension>> m_extensions;
    std::optional<QString> m_chosen;
    /// The stored choice read for this server, waiting for the extension list.
    std::optional<QString> m_pending;
};

} // namespace quenli::flows
