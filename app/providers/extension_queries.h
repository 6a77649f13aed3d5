#pragma once

#include "models/extension_listing.h"
#include "models/server_extension.h"
#include "models/slash_command.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::providers {

/// The extensions installed in a server, newest installation first; only the
/// enabled ones when `enabledOnly`.
[[nodiscard]] QCoro::Task<QList<models::ServerExtension>> fetchServerExtensions(
    supabase::SupabaseClient &client, QString serverId, bool enabledOnly);

/// The commands of the server's enabled extensions, from Z to A.
[[nodiscard]] QCoro::Task<QList<models::SlashCommand>> fetchSlashCommands(
    supabase::SupabaseClient &client, QString serverId);

/// The row of the shared panel description of an extension in a server (the
/// one without a user) with its "state", or none.
[[nodiscard]] QCoro::Task<std::optional<QJsonObject>> fetchPanelStateRow(
    supabase::SupabaseClient &client, QString serverId, QString extensionId);

/// Approved marketplace entries, newest first, with their votes. A query
/// "category:NAME" filters on the category; any other text must be part of
/// the name or the description, ignoring case, matched literally.
[[nodiscard]] QCoro::Task<QList<models::ExtensionListing>> fetchMarketplace(
    supabase::SupabaseClient &client, QString query);

/// The "extensions" row of that id as a listing without votes, whatever its
/// review status (unlisted extensions are installed by id), or none.
[[nodiscard]] QCoro::Task<std::optional<models::ExtensionListing>> fetchExtensionListing(
    supabase::SupabaseClient &client, QString extensionId);

} // namespace quenli::providers
