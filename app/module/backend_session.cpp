/*
 * Creates the backend client of a run with its transport, secret store and media engine, and
 * builds the holders on top of it. The holders receive one another at construction, so each must
 * come after those it uses. setUpBackend hands the finished session to the context before it
 * awaits the client's initialisation, so the context already offers the backend while that step is
 * still running.
 */
#include "module/backend_session.h"

#ifdef QUENLI_SHIPS_MEDIA_ENGINE
#include "module/media_module.h"
#endif
#include "media/unavailable_media_engine.h"
#include "module/app_context.h"
#include "providers/backend_client.h"
#include "shell/desktop_integration.h"
#include "supabase/keychain_secret_store.h"

#include <QDir>
#include <QFileInfo>

#include <QHostAddress>

namespace quenli::module {

namespace {

providers::PushService::Options pushOptions(AppContext &context)
{
    providers::PushService::Options options;
    // Without process control the service's own defaults stay in place. The icon path is set only
    // when the file exists, so it never names a missing icon.
    if (const platform::ProcessControl *process = context.platform().process) {
        options.tempDir = process->tempDir();
        const QString icon = shell::DesktopIntegration::trayIconPath(process->applicationDir());
        if (QFileInfo::exists(icon))
            options.iconPath = icon;
    }
    return options;
}

QString soundsFolder(AppContext &context)
{
    const platform::ProcessControl *process = context.platform().process;
    return process ? process->tempDir() : QDir::tempPath();
}

} // namespace

// Transport and secret store must not be null, since both are dereferenced for the client; a null
// media engine is replaced by the unavailable one. The context declares its backend last, so the
// session is destroyed before the preferences, clock and error zone it is given here.
BackendSession::BackendSession(AppContext &context, supabase::ClientOptions options,
    std::unique_ptr<supabase::Transport> transport, std::unique_ptr<supabase::SecretStore> secrets,
    std::unique_ptr<media::MediaEngine> media)
    : m_transport(std::move(transport))
    , m_secrets(std::move(secrets))
    , m_client(std::move(options), *m_transport, *m_secrets, context.clock(), context.timings())
    , m_auth(m_client, context.errorZone())
    , m_presence(m_auth, m_client, context.errorZone())
    , m_servers(m_client, context.errorZone(), m_auth.currentUserProvider)
    , m_roles(m_client, context.errorZone(), m_servers)
    , m_permissions(m_auth.currentUserProvider, m_servers, m_roles)
    , m_messages(m_client, context.preferences(), m_auth.userCacheProvider)
    , m_social(m_client, context.errorZone(), m_auth)
    , m_extensions(m_client, m_client.realtime(), context.errorZone(), m_servers.selectedServerIdProvider)
    , m_media(media ? std::move(media) : std::make_unique<media::UnavailableMediaEngine>())
    , m_sounds(context.platform().processes, soundsFolder(context))
    , m_voice(m_client, context.errorZone(), m_auth, m_servers,
          providers::VoiceProviders::Media { context.preferences(), *m_media, m_sounds, m_callKit })
    , m_banners([] { return std::make_unique<providers::NotificationBannerNotifier>(); })
    , m_push(m_client, context.platform().toasts, context.preferences(), context.errorZone(), context.clock(),
          pushOptions(context))
{
    if (platform::WindowManager *window = context.platform().window) {
        // The callback keeps the plain window pointer, so the window manager must outlive the push
        // service. A host without a window gets no callback.
        m_push.setShowWindow([window] {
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
    co_await m_auth.authServiceProvider.get().signOut();
}

namespace {

/// The engine the application ships. QUENLI_ICE_ADDRESSES (comma-separated)
/// limits the addresses it offers, for local runs in a private network; a
/// media server on a loopback address (the development server) is reached
/// from that address, which the ICE stack would otherwise leave out.
std::unique_ptr<media::MediaEngine> shippedMediaEngine()
{
#ifdef QUENLI_SHIPS_MEDIA_ENGINE
    media::gst::GstEngineConfig config;
    const QString addresses = qEnvironmentVariable("QUENLI_ICE_ADDRESSES");
    // Skipping empty parts makes an unset variable an empty list and not a list with one empty
    // entry, which the check below relies on; "a,,b" gives two entries.
    config.ice.localAddresses = addresses.split(u',', Qt::SkipEmptyParts);
    // QHostAddress parses literal addresses and looks nothing up, so a host name gives a null
    // address, which is not loopback.
    const QHostAddress server(providers::mediaServerUrl().host());
    // Addresses from the environment win; the loopback one is used only when none were given.
    if (config.ice.localAddresses.isEmpty() && server.isLoopback())
        config.ice.localAddresses = { server.toString() };
    return mediaEngineOnFirstUse(std::move(config));
#else
    return std::make_unique<media::UnavailableMediaEngine>();
#endif
}

} // namespace

QCoro::Task<> setUpBackend(AppContext &context)
{
    auto session = std::make_unique<BackendSession>(context, providers::backendClientOptions(),
        std::make_unique<supabase::NetworkTransport>(context.timings().requestTimeout),
        supabase::makeSystemSecretStore(context.preferences()), shippedMediaEngine());
    // Taken before the move, which leaves `session` null; the object itself stays where it is.
    BackendSession &backend = *session;
    context.setBackend(std::move(session));
    // If this throws, the exception reaches the caller and the session stays in the context.
    co_await providers::initializeBackendClient(backend.client());
}

} // namespace quenli::module
