#include "ui/dashboard/dashboard_wiring.h"

#include "module/backend_session.h"
#include "supabase/storage_client.h"

#include <QPointer>

namespace quenli::ui::dashboard {

namespace {

/// Public storage addresses; a size asks for the image transform "cover".
std::shared_ptr<const kit::AvatarPictures> storagePictures(supabase::SupabaseClient &client)
{
    auto pictures = std::make_shared<kit::AvatarPictures>();
    QPointer<supabase::SupabaseClient> guard(&client);
    pictures->address = [guard](const QString &bucket, const QString &objectPath, int size) {
        if (!guard)
            return QString();
        std::optional<supabase::ImageTransform> transform;
        if (size > 0)
            transform = supabase::ImageTransform { size, size, QStringLiteral("cover"), 0, {} };
        return guard->storage().from(bucket).publicUrl(objectPath, transform);
    };
    return pictures;
}

} // namespace

DashboardWiring wireDashboard(module::BackendSession &backend, config::ThemeManager &theme, core::ErrorZone &zone)
{
    return DashboardWiring {
        .panels { backend.auth(), backend.presence(), backend.servers(), backend.permissions(), backend.messages(),
            backend.social(), theme, zone },
        .voice = backend.voice(),
        .extensions = backend.extensions(),
        .banners = backend.banners(),
        .calls = CallActions::from(backend.voice()),
        .pictures = storagePictures(backend.client()),
    };
}

} // namespace quenli::ui::dashboard
