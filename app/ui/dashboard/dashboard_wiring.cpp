/*
 * Turns a backend session into the closures and pointers that the dashboard's widgets work with:
 * downloads, stored pictures, composer steps, profile cards and openers for the settings screens.
 * wireDashboard builds one image cache first, sets the avatar and picture sources on top of it,
 * and hands all of them out through DashboardWiring, whose shared pointers keep them alive. The
 * closures hold the backend, theme and zone by reference or address, and the files, preferences
 * and launch-at-login objects as plain pointers, so these must outlive the wiring and its copies.
 */
#include "ui/dashboard/dashboard_wiring.h"

#include "core/error_zone.h"
#include "flows/panel_events.h"
#include "providers/auth_providers.h"

#include "core/errors.h"
#include "flows/composer_rules.h"
#include "flows/sign_out.h"
#include "module/backend_session.h"
#include "providers/attachment_urls.h"
#include "services/profile_service.h"
#include "supabase/storage_client.h"
#include "supabase/transport.h"
#include "ui/kit/avatar_pictures.h"
#include "ui/kit/network_image_cache.h"
#include "ui/kit/overlay_layer.h"
#include "ui/server_settings/channel_permissions_wiring.h"
#include "ui/server_settings/server_settings_wiring.h"
#include "ui/settings/profile_settings_wiring.h"
#include "ui/settings/settings_wiring.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QStandardPaths>

namespace quenli::ui::dashboard {

namespace {

QString imageFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
}

/// The public address of an avatar path ("bucket/object"), as a square of `side`.
kit::AvatarPictures::AddressFor avatarAddress(supabase::SupabaseClient &client)
{
    return [&client](const QString &path, int side) {
        // Splits at the first slash, so "avatars/u1/a.png" gives the bucket "avatars" and the
        // object "u1/a.png". A path without a slash, with nothing before it, or with its only
        // slash at the end gives an empty address.
        const qsizetype slash = path.indexOf(QLatin1Char('/'));
        if (slash <= 0 || slash == path.size() - 1)
            return QUrl();
        supabase::ImageTransform transform;
        transform.width = side;
        transform.height = side;
        transform.resize = QStringLiteral("cover");
        return QUrl(client.storage().from(path.left(slash)).publicUrl(path.mid(slash + 1), transform));
    };
}

} // namespace

kit::ImageFetch imageFetch()
{
    // The returned function owns this transport, so its copies share one and the last of them
    // releases it.
    auto transport = std::make_shared<supabase::NetworkTransport>();
    return [transport](QUrl url) -> QCoro::Task<QByteArray> {
        supabase::HttpRequest request;
        request.method = "GET";
        request.url = url;
        const supabase::HttpResponse response = co_await transport->send(std::move(request));
        // Thrown inside the coroutine, so it reaches whoever awaits the task, and the body of an
        // error response never passes for image bytes.
        if (!response.ok())
            throw core::PlainError(QStringLiteral("The image could not be loaded (HTTP %1).").arg(response.status));
        co_return response.body;
    };
}

std::function<QCoro::Task<QByteArray>(QUrl)> downloadFetch()
{
    auto transport = std::make_shared<supabase::NetworkTransport>();
    return [transport](QUrl url) -> QCoro::Task<QByteArray> {
        // The same rule as images: a download never follows another scheme.
        if (!kit::NetworkImageCache::isLoadable(url))
            throw core::PlainError(QStringLiteral("Download failed"));
        supabase::HttpRequest request;
        request.method = "GET";
        request.url = url;
        const supabase::HttpResponse response = co_await transport->send(std::move(request));
        // Stricter than a check for success: a 204 or a partial 206 fails too, so an incomplete
        // body is not returned as the file.
        if (response.status != 200)
            throw core::PlainError(QStringLiteral("Download failed"));
        co_return response.body;
    };
}

std::shared_ptr<const kit::PictureSource> storagePictures(
    supabase::SupabaseClient &client, const std::shared_ptr<kit::NetworkImageCache> &images)
{
    auto pictures = std::make_shared<kit::PictureSource>();
    // Turns null when the client is destroyed; from then on an address request gives an empty
    // string.
    QPointer<supabase::SupabaseClient> guard(&client);
    pictures->address = [guard](const QString &bucket, const QString &objectPath, int size) {
        if (!guard)
            return QString();
        std::optional<supabase::ImageTransform> transform;
        // A size of 64 asks for a 64 by 64 square; zero or less leaves the transform unset, which
        // gives the address of the stored image itself.
        if (size > 0)
            transform = supabase::ImageTransform { size, size, QStringLiteral("cover"), 0, {} };
        return guard->storage().from(bucket).publicUrl(objectPath, transform);
    };
    // Weak, so that a picture source still held somewhere does not keep the cache alive. Once the
    // cache is gone, load returns without ever calling done, and forget and onForgotten do
    // nothing.
    std::weak_ptr<kit::NetworkImageCache> cache = images;
    pictures->load = [cache](const QString &url, QObject *receiver, std::function<void(const QPixmap &)> done) {
        const auto held = cache.lock();
        if (!held)
            return;
        const QUrl address(url);
        const QImage ready = held->image(address);
        // An image at hand or a load that has failed answers at once, so done can run before load
        // returns. A null pixmap stands for the failure.
        if (!ready.isNull() || held->status(address) == kit::NetworkImageCache::Status::Failed) {
            done(ready.isNull() ? QPixmap() : QPixmap::fromImage(ready));
            return;
        }
        // Told once, when this address has loaded or failed.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(held.get(), &kit::NetworkImageCache::settled, receiver,
            [cache, address, done = std::move(done), connection](const QUrl &settled) {
                // The signal reports other addresses too, so these are passed over and the
                // connection stays. The connection sits behind a shared pointer because this
                // closure is made before connect returns the value it has to disconnect.
                if (settled != address)
                    return;
                QObject::disconnect(*connection);
                // Locked again rather than captured as a shared pointer: a closure stored in the
                // cache's own connection would otherwise keep the cache alive until it settles.
                // After a failed load the image is null and done gets a null pixmap.
                const auto images = cache.lock();
                const QImage image = images ? images->image(address) : QImage();
                done(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
            });
    };
    pictures->forget = [cache](const QString &url) {
        if (const auto held = cache.lock())
            held->evict(QUrl(url));
    };
    pictures->onForgotten = [cache](QObject *receiver, std::function<void(const QString &)> forgotten) {
        // Unlike the connection in load, this one stays and reports each eviction until the
        // receiver or the cache is destroyed.
        if (const auto held = cache.lock())
            QObject::connect(held.get(), &kit::NetworkImageCache::evicted, receiver,
                [forgotten = std::move(forgotten)](const QUrl &url) { forgotten(url.toString()); });
    };
    return pictures;
}

std::shared_ptr<kit::AvatarPictures> storageAvatars(supabase::SupabaseClient &client, kit::NetworkImageCache &images)
{
    return std::make_shared<kit::AvatarPictures>(images, avatarAddress(client));
}

ComposerDeps composerDepsOf(module::BackendSession &backend, platform::FileDialogs *files)
{
    // Both deliver closures below share ownership of these two objects, so they last as long as a
    // copy of the deps does, and channel and direct sends work on the same record of unconfirmed
    // sends.
    auto stamps = std::make_shared<flows::UploadStamps>(backend.client().clock());
    auto unconfirmed = std::make_shared<flows::UnconfirmedSends>();
    module::BackendSession *session = &backend;
    return ComposerDeps {
        .channelSend = {
            .prepare
            = [session](QString trimmed,
                  QList<flows::PendingFile> picked) { return flows::prepareChannelSend(*session, trimmed, picked); },
            .deliver =
                [session, stamps, unconfirmed](flows::SendJob job, flows::UploadProgress progress) {
                    return flows::deliverChannelSend(
                        *session, stamps, unconfirmed, std::move(job), std::move(progress));
                },
        },
        .directSend = {
            .prepare
            = [session](QString trimmed,
                  QList<flows::PendingFile> picked) { return flows::prepareDirectSend(*session, trimmed, picked); },
            .deliver =
                [session, stamps, unconfirmed](flows::SendJob job, flows::UploadProgress progress) {
                    return flows::deliverDirectSend(*session, stamps, unconfirmed, std::move(job), std::move(progress));
                },
        },
        .extensions = backend.extensions(),
        .files = files,
    };
}

ProfileDeps profileDepsOf(module::BackendSession &backend, config::ThemeManager &theme, core::ErrorZone &zone,
    kit::AvatarPictures *avatars, kit::NetworkImageCache *images)
{
    // The two fetch closures keep this pointer, so the backend's client must outlive the returned
    // deps.
    supabase::SupabaseClient *client = &backend.client();
    return ProfileDeps {
        .auth = backend.auth(),
        .presence = backend.presence(),
        .servers = backend.servers(),
        .social = backend.social(),
        .fetchProfile = [client](QString userId) { return services::ProfileService(*client).fetchProfile(userId); },
        .fetchBotExtension
        = [client](QString botUserId) { return services::ProfileService(*client).fetchBotExtension(botUserId); },
        .theme = theme,
        .zone = zone,
        .avatars = avatars,
        .images = images,
    };
}

DashboardWiring wireDashboard(module::BackendSession &backend, config::ThemeManager &theme, core::ErrorZone &zone,
    platform::FileDialogs *files, core::Preferences *preferences, platform::LaunchAtLogin *launchAtLogin)
{
    // Made before the avatar and picture sources, which both need it. In DashboardWiring it is
    // also declared before avatarPictures, so when the wiring is the last owner the avatars, which
    // were given a reference to the cache, are destroyed first.
    auto images = std::make_shared<kit::NetworkImageCache>(imageFetch(), imageFolder(), zone);
    auto avatarPictures = storageAvatars(backend.client(), *images);
    auto attachmentUrls = std::make_shared<providers::AttachmentUrls>(backend.client(), backend.client().clock(), zone);
    auto pictures = storagePictures(backend.client(), images);
    // A plain pointer for the closures below; it stays valid while avatarPictures in the returned
    // wiring, or a copy of it, is held.
    kit::AvatarPictures *avatars = avatarPictures.get();
    // The deps are put together at each opening because they need the overlay layer of the page
    // that asks.
    auto showSettings = [&backend, &theme, &zone, pictures, avatars, files](kit::OverlayLayer &layer) {
        server_settings::showServerSettings(
            server_settings::serverSettingsDepsOf(backend, theme, zone, &layer, pictures, avatars, files));
    };
    auto showPermissions = [&backend, &theme, &zone](kit::OverlayLayer &layer, const models::Channel &channel) {
        server_settings::showChannelPermissions(
            server_settings::channelPermissionsDepsOf(backend, theme, zone, &layer), channel);
    };
    // Stays empty without preferences, and calling an empty std::function throws, so a caller has
    // to test it first.
    std::function<void(kit::OverlayLayer &)> showAppSettings;
    if (preferences)
        showAppSettings = [&backend, &theme, &zone, preferences, launchAtLogin](kit::OverlayLayer &layer) {
            settings::showSettingsScreen(
                { backend, theme, zone, *preferences, &layer, launchAtLogin, services::AppVersion::current() });
        };
    // Set with or without preferences, unlike showAppSettings.
    auto showProfile = [&backend, &theme, &zone, avatars, files](kit::OverlayLayer &layer) {
        settings::showProfileSettings({ backend, theme, zone, &layer, avatars, files });
    };
    // The image, avatar and attachment pointers here do not own anything. A copy of these deps
    // must not outlive the shared pointers in the wiring.
    panels::PanelDeps panels { backend.auth(), backend.presence(), backend.servers(), backend.permissions(),
        backend.messages(), backend.social(), backend.roles(), theme, zone, images.get(), avatarPictures.get(),
        attachmentUrls.get(), downloadFetch(), files };
    // `asBot`: a bot gets its own card (the member list); conversations open
    // the user's card for authors and mentions, bots included.
    auto profileOpener = [&backend, &theme, &zone, avatars, cache = images.get()](bool asBot) {
        // The outer call fixes the kind of card, the inner one runs at each click. The layer is
        // looked up from the clicked widget, and without one no card opens.
        return [&backend, &theme, &zone, avatars, cache, asBot](QWidget *context, const QString &userId) {
            kit::OverlayLayer *layer = kit::overlayLayerFor(context);
            if (!layer)
                return;
            const ProfileDeps deps = profileDepsOf(backend, theme, zone, avatars, cache);
            const auto users = backend.auth().userCacheProvider.read();
            // While the user cache has no value this stays empty, and the user's card opens even
            // if asBot is true.
            const std::optional<models::User> cached = users ? users->value(userId) : std::nullopt;
            core::detach(zone,
                asBot && cached && cached->isBot ? showBotProfilePopout(deps, *layer, userId)
                                                 : showUserProfilePopout(deps, *layer, userId));
        };
    };
    // Both openers must be set before the composer closures and the wiring below copy panels; a
    // later change would not reach those copies.
    panels.showProfile = profileOpener(true);
    panels.showUserProfile = profileOpener(false);
    // Built once and copied into both composer closures. A call for each would give them separate
    // upload stamps and separate records of unconfirmed sends.
    const ComposerDeps composers = composerDepsOf(backend, files);
    return DashboardWiring {
        .panels = panels,
        .voice = backend.voice(),
        .extensions = backend.extensions(),
        .banners = backend.banners(),
        .calls = CallActions::from(backend.voice()),
        .images = images,
        .avatarPictures = avatarPictures,
        .attachmentUrls = attachmentUrls,
        .pictures = pictures,
        .showServerSettings = showSettings,
        .showChannelPermissions = showPermissions,
        .showSettings = showAppSettings,
        .showProfileEditor = showProfile,
        .logOut = [&backend] { return flows::logOut(backend); },
        .channelComposer = [panels, composers] { return makeChannelComposer(panels, composers); },
        .dmComposer = [panels, composers] { return makeDmComposer(panels, composers); },
        .sendPanelEvent =
            [&backend](QString serverId, QString extensionId, flows::PanelEvent event) {
                return flows::sendPanelEvent(backend, std::move(serverId), std::move(extensionId), std::move(event));
            },
    };
}

} // namespace quenli::ui::dashboard
