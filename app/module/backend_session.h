#pragma once

#include "providers/auth_providers.h"
#include "providers/extension_providers.h"
#include "providers/message_providers.h"
#include "providers/notification_banner_notifier.h"
#include "providers/permission_providers.h"
#include "providers/presence_providers.h"
#include "providers/role_providers.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "providers/voice_providers.h"
#include "services/push_service.h"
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
    QCoro::Task<> signOut() override;

private:
    std::unique_ptr<supabase::Transport> m_transport;
    std::unique_ptr<supabase::SecretStore> m_secrets;
    supabase::SupabaseClient m_client;

public:
    providers::AuthProviders auth;
    providers::PresenceProviders presence;
    providers::ServerProviders servers;
    providers::RoleProviders roles;
    providers::PermissionProviders permissions;
    providers::MessageProviders messages;
    providers::SocialProviders social;
    providers::ExtensionProviders extensions;
    providers::VoiceProviders voice;
    /// The in-app banner queue (notificationBannerProvider).
    state::Holder<providers::NotificationBannerNotifier> banners;
    /// Desktop notifications (pushServiceProvider).
    services::PushService push;
};

/// The start-up step of a normal run: the client of the build's backend with
/// the system's credential store, its stored sign-in restored.
QCoro::Task<> setUpBackend(AppContext &context);

} // namespace quenli::module
