#include "flows/profile_edit.h"

#include "core/clock.h"
#include "core/error_zone.h"
#include "core/errors.h"
#include "flows/profile_rules.h"
#include "module/backend_session.h"
#include "providers/auth_providers.h"
#include "providers/presence_providers.h"

#include <QFile>

namespace quenli::flows {

namespace {

QCoro::Task<> refreshOwnProfile(providers::AuthProviders &auth, QString userId)
{
    co_await auth.currentUserProvider.get().refresh();
    co_await auth.userCacheProvider.get().invalidate(userId);
}

QByteArray readImage(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw core::PlainError(QStringLiteral("The image could not be read."));
    return file.readAll();
}

} // namespace

QCoro::Task<> saveProfileText(providers::AuthProviders &auth, QString nameField, QString headlineField)
{
    const std::shared_ptr<const models::User> user = auth.currentUserProvider.read();
    if (!user)
        co_return;
    const QString userId = user->id;
    const ProfileTextChanges changes = profileTextChanges(*user, nameField, headlineField);
    if (changes.isEmpty())
        co_return;
    services::AuthService &service = auth.authServiceProvider.get();
    if (changes.displayName) {
        const QString name = *changes.displayName;
        co_await service.updateDisplayName(userId, name);
    }
    if (changes.headline) {
        const std::optional<QString> headline = *changes.headline;
        co_await service.updateHeadline(userId, headline);
    }
    co_await refreshOwnProfile(auth, userId);
}

QCoro::Task<> uploadAvatar(providers::AuthProviders &auth, const core::Clock &clock, QString filePath)
{
    const std::shared_ptr<const models::User> user = auth.currentUserProvider.read();
    if (!user)
        co_return;
    const QString userId = user->id;
    const QByteArray bytes = readImage(filePath);
    const QString objectName = avatarObjectName(filePath, clock.now().milliseconds());
    co_await auth.storageServiceProvider.get().uploadAvatar(userId, bytes, objectName);
    co_await refreshOwnProfile(auth, userId);
}

QCoro::Task<> removeAvatar(providers::AuthProviders &auth)
{
    const std::shared_ptr<const models::User> user = auth.currentUserProvider.read();
    if (!user || !user->avatarPath)
        co_return;
    const QString userId = user->id;
    const QString path = *user->avatarPath;
    co_await auth.storageServiceProvider.get().removeAvatar(userId, path);
    co_await refreshOwnProfile(auth, userId);
}

void setProfilePrivacy(providers::AuthProviders &auth, providers::PresenceProviders &presence, core::ErrorZone &zone,
    models::ProfilePrivacy privacy)
{
    const std::shared_ptr<const models::User> user = auth.currentUserProvider.read();
    if (!user)
        return;
    core::detach(zone, presence.presenceServiceProvider.get().setProfilePrivacy(user->id, models::storedName(privacy)));
    providers::UserCacheNotifier &cache = auth.userCacheProvider.get();
    const models::User entry = cache.state()->value(user->id).value_or(*user);
    cache.updateLocal(user->id, entry.copyWith(std::nullopt, std::nullopt, privacy));
}

QCoro::Task<> deleteOwnAccount(module::BackendSession &backend)
{
    backend.servers().selectedServerIdProvider.set(std::nullopt);
    backend.servers().selectedChannelIdProvider.set(std::nullopt);
    backend.auth().userCacheProvider.get().clear();
    services::AuthService &service = backend.auth().authServiceProvider.get();
    co_await service.deleteAccount();
    co_await service.signOut();
}

} // namespace quenli::flows
