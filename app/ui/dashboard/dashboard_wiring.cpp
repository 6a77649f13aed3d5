#include "ui/dashboard/dashboard_wiring.h"

#include "core/errors.h"
#include "module/backend_session.h"
#include "providers/attachment_urls.h"
#include "supabase/storage_client.h"
#include "supabase/transport.h"
#include "ui/kit/avatar_pictures.h"
#include "ui/kit/network_image_cache.h"

#include <QStandardPaths>

namespace quenli::ui::dashboard {

namespace {

/// Image bytes over a connection of their own: they need no credentials and
/// must not queue behind the backend's requests.
kit::ImageFetch imageFetch()
{
    auto transport = std::make_shared<supabase::NetworkTransport>();
    return [transport](QUrl url) -> QCoro::Task<QByteArray> {
        supabase::HttpRequest request;
        request.method = "GET";
        request.url = url;
        const supabase::HttpResponse response = co_await transport->send(std::move(request));
        if (!response.ok())
            throw core::PlainError(QStringLiteral("The image could not be loaded (HTTP %1).").arg(response.status));
        co_return response.body;
    };
}

QString imageFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
}

/// The public address of an avatar path ("bucket/object"), as a square of `side`.
kit::AvatarPictures::AddressFor avatarAddress(supabase::SupabaseClient &client)
{
    return [&client](const QString &path, int side) {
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

DashboardWiring wireDashboard(module::BackendSession &backend, config::ThemeManager &theme, core::ErrorZone &zone)
{
    auto images = std::make_shared<kit::NetworkImageCache>(imageFetch(), imageFolder(), zone);
    auto avatarPictures = std::make_shared<kit::AvatarPictures>(*images, avatarAddress(backend.client()));
    auto attachmentUrls = std::make_shared<providers::AttachmentUrls>(backend.client(), backend.client().clock(), zone);
    return DashboardWiring {
        .panels { backend.auth(), backend.presence(), backend.servers(), backend.permissions(), backend.messages(),
            backend.social(), theme, zone, images.get(), avatarPictures.get(), attachmentUrls.get() },
        .voice = backend.voice(),
        .extensions = backend.extensions(),
        .banners = backend.banners(),
        .calls = CallActions::from(backend.voice()),
        .images = images,
        .avatarPictures = avatarPictures,
        .attachmentUrls = attachmentUrls,
    };
}

} // namespace quenli::ui::dashboard
