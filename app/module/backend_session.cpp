#include "module/backend_session.h"

#include "module/app_context.h"
#include "providers/backend_client.h"
#include "shell/desktop_integration.h"
#include "supabase/keychain_secret_store.h"

#include <QFileInfo>

namespace quenli::module {

namespace {

services::PushService::Options pushOptions(AppContext &context)
{
    services::PushService::Options options;
    if (const platform::ProcessControl *process = context.platform().process) {
        options.tempDir = process->tempDir();
        const QString icon = shell::DesktopIntegration::trayIconPath(process->applicationDir());
        if (QFileInfo::exists(icon))
            options.iconPath = icon;
    }
    return options;
}

} // namespace

BackendSession::BackendSession(AppContext &context, supabase::ClientOptions options,
    std::unique_ptr<supabase::Transport> transport, std::unique_ptr<supabase::SecretStore> secrets)
    : m_transport(std::move(transport))
    , m_secrets(std::move(secrets))
    , m_client(std::move(options), *m_transport, *m_secrets, context.clock(), context.timings())
    , auth(m_client, context.errorZone())
    , presence(auth, m_client, context.errorZone())
    , servers(m_client, context.errorZone(), auth.currentUserProvider)
    , roles(m_client, context.errorZone(), servers)
    , permissions(auth.currentUserProvider, servers, roles)
    , messages(m_client, context.preferences(), auth.userCacheProvider)
    , social(m_client, context.errorZone(), auth)
    , extensions(m_client, m_client.realtime(), context.errorZone(), servers.selectedServerIdProvider)
    , voice(m_client, context.errorZone(), auth, social)
    , banners([] { return std::make_unique<providers::NotificationBannerNotifier>(); })
    , push(m_client, context.platform().toasts, context.preferences(), context.errorZone(), context.clock(),
          pushOptions(context))
{
    if (platform::WindowManager *window = context.platform().window) {
        push.setShowWindow([window] {
            window->show();
            window->restore();
            window->focus();
        });
    }
    // Refused real-time tokens and failing channel callbacks are reported there.
    m_client.setErrorZone(context.errorZone());
}

BackendSession::~BackendSession() = default;

QCoro::Task<> BackendSession::signOut()
{
    co_await auth.authServiceProvider.get().signOut();
}

QCoro::Task<> setUpBackend(AppContext &context)
{
    auto session = std::make_unique<BackendSession>(context, providers::backendClientOptions(),
        std::make_unique<supabase::NetworkTransport>(context.timings().requestTimeout),
        supabase::makeSystemSecretStore(context.preferences()));
    BackendSession &backend = *session;
    context.setBackend(std::move(session));
    co_await providers::initializeBackendClient(backend.client());
}

} // namespace quenli::module
