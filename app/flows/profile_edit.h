#pragma once

#include "models/user.h"

#include <QCoroTask>
#include <QString>

namespace quenli::core {
class Clock;
class ErrorZone;
}

namespace quenli::module {
class BackendSession;
}

namespace quenli::providers {
class AuthProviders;
class PresenceProviders;
}

namespace quenli::flows {

/// The profile editor's writes for the signed-in user. Each refreshes the
/// signed-in user and the user's cache entry after writing, so every view
/// shows the new values; failures reach the caller.

/// Writes the fields' changes (the display name first) and refreshes; sends
/// nothing when signed out or when nothing changed.
[[nodiscard]] QCoro::Task<> saveProfileText(providers::AuthProviders &auth, QString nameField, QString headlineField);

/// Stores the picture of `filePath` as a new avatar object named after the
/// clock's time; the previous object stays in the bucket.
[[nodiscard]] QCoro::Task<> uploadAvatar(providers::AuthProviders &auth, const core::Clock &clock, QString filePath);

/// Deletes the avatar object and clears the stored path; nothing without one.
[[nodiscard]] QCoro::Task<> removeAvatar(providers::AuthProviders &auth);

/// Shows `privacy` at once through the user cache and starts the write
/// without waiting; the presence service logs a failed write. Nothing when signed out.
void setProfilePrivacy(providers::AuthProviders &auth, providers::PresenceProviders &presence, core::ErrorZone &zone,
    models::ProfilePrivacy privacy);

/// Clears the selection and the user cache, deletes the account, then signs
/// out, after which the routes lead to "/login". A failed deletion skips the sign-out.
[[nodiscard]] QCoro::Task<> deleteOwnAccount(module::BackendSession &backend);

} // namespace quenli::flows
