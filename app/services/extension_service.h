#pragma once

#include <QCoroTask>
#include <QString>

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::services {

/// The installations of extensions in servers ("server_extensions").
/// Stateless; failures reach the caller unchanged. Writes to a named row ask
/// for it back and fail when no row changed; removing an installation that
/// is already gone is no failure.
class ExtensionService {
public:
    explicit ExtensionService(supabase::SupabaseClient &client)
        : m_client(client)
    {
    }

    [[nodiscard]] QCoro::Task<> setEnabled(QString installationId, bool enabled);
    [[nodiscard]] QCoro::Task<> uninstall(QString installationId);
    /// Installs the extension, or enables the server's earlier installation
    /// of it again: one row per server and extension.
    [[nodiscard]] QCoro::Task<> install(QString serverId, QString extensionId);

private:
    supabase::SupabaseClient &m_client;
};

} // namespace quenli::services
