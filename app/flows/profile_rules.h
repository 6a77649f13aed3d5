#pragma once

#include "models/user.h"

#include <QString>

#include <optional>

namespace quenli::flows {

/// What closing the profile editor writes.
struct ProfileTextChanges {
    /// The new display name, when there is one to write.
    std::optional<QString> displayName;
    /// Set when the headline is written; its value none writes null.
    std::optional<std::optional<QString>> headline;

    bool isEmpty() const { return !displayName && !headline; }
    bool operator==(const ProfileTextChanges &) const = default;
};

/// The fields' texts against the stored profile, both trimmed: a name that
/// is empty or unchanged is not written; a headline is written when it
/// differs from the stored one (none counts as empty), an empty one as none.
ProfileTextChanges profileTextChanges(const models::User &user, const QString &nameField, const QString &headlineField);

/// The object name of an uploaded avatar: the milliseconds, "-avatar", then
/// "." and the extension of the file's name (the text after its last ".").
/// The folders of the path never count, so a name has no "/"; a name without
/// an extension gets none.
QString avatarObjectName(const QString &filePath, qint64 msSinceEpoch);

/// A password field's text: every whitespace character dropped.
QString withoutWhitespace(const QString &text);

/// The first rule a new password breaks, as the dialog shows it, or none:
/// "Password is required", "Password must be at least 6 characters", "Only
/// letters, numbers, and basic special characters" (printable ASCII but the
/// space), "Passwords do not match".
std::optional<QString> passwordProblem(const QString &password, const QString &confirmation);

/// The privacy the editor starts with: the cached entry's, else the signed-in
/// user's, else public.
models::ProfilePrivacy startingPrivacy(const std::optional<models::User> &cached, const models::User *signedIn);

} // namespace quenli::flows
