#pragma once

#include "providers/auth_providers.h"
#include "providers/extension_providers.h"
#include "providers/message_providers.h"
#include "providers/notification_banner_notifier.h"
#include "providers/permission_providers.h"
#include "providers/presence_providers.h"
#include "providers/push_service.h"
#include "providers/role_providers.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "providers/voice_providers.h"
#include "shell/session_control.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "supabase/transport.h"

#include <memory>

namespace quenli::module {

class AppContext;

/// The backend client of the run and the holders built on it, in the order
/// they depend on each other. Created by the start-up sequence before the
/// first screen; lives until the module ends.
class BackendSession final : public shell::SessionControl {
public:
    BackendSession(AppContext &context, supabase::ClientOptions options, std::unique_ptr<supabase::Transport> transport,
        std::unique_ptr<supabase::SecretStore> secrets);
    ~BackendSession() override;

    supabase::SupabaseClient &client() { return m_client; }
    [[nodiscard]] QCoro::Task<> signOut() override;

    providers::AuthProviders &auth() { return m_auth; }
    providers::PresenceProviders &presence() { return m_presence; }
    providers::ServerProviders &servers() { return m_servers; }
    providers::RoleProviders &roles() { return m_roles; }
    providers::PermissionProviders &permissions() { return m_permissions; }
    providers::MessageProviders &messages() { return m_messages; }
    providers::SocialProviders &social() { return m_social; }
    providers::ExtensionProviders &extensions() { return m_extensions; }
    providers::VoiceProviders &voice() { return m_voice; }
    /// The in-app banner queue (notificationBannerProvider).
    state::Holder<providers::NotificationBannerNotifier> &banners() { return m_banners; }
    /// Desktop notifications (pushServiceProvider).
    providers::PushService &push() { return m_push; }

private:
    std::unique_ptr<supabase::Transport> m_transport;
    std::unique_ptr<supabase::SecretStore> m_secrets;
    supabase::SupabaseClient m_client;
    // In the order they depend on each other.
    providers::AuthProviders m_auth;
    providers::PresenceProviders m_presence;
    providers::ServerProviders m_servers;
    providers::RoleProviders m_roles;
    providers::PermissionProviders m_permissions;
    providers::MessageProviders m_messages;
    providers::SocialProviders m_social;
    providers::ExtensionProviders m_extensions;
    providers::VoiceProviders m_voice;
    state::Holder<providers::NotificationBannerNotifier> m_banners;
    providers::PushService m_push;
};

/// The start-up step of a normal run: the client of the build's backend with
/// the system's credential store, its stored sign-in restored.
[[nodiscard]] QCoro::Task<> setUpBackend(AppContext &context);

} // namespace quenli::module
