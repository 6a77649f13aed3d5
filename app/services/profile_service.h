#pragma once

#include "models/user.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::services {

/// The extension bound to a bot user, as its profile card shows it.
struct BotExtension {
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QString> version;
    std::optional<QString> iconUrl;
    std::optional<QString> category;
    std::optional<QString> authorUsername;
    std::optional<QString> authorDisplayName;
    bool operator==(const BotExtension &) const = default;
};

/// Profiles for the profile cards. Stateless; failures reach the caller.
class ProfileService {
public:
    explicit ProfileService(supabase::SupabaseClient &client)
        : m_client(client)
    {
    }

    /// "get_user_profile": what the viewer may see of the user, none for an empty reply.
    [[nodiscard]] QCoro::Task<std::optional<models::User>> fetchProfile(QString userId);
    /// The marketplace extension whose bot is `botUserId`, if any.
    [[nodiscard]] QCoro::Task<std::optional<BotExtension>> fetchBotExtension(QString botUserId);

private:
    supabase::SupabaseClient &m_client;
};

} // namespace quenli::services
