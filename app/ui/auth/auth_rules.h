#pragma once

#include "utils/text_limit.h"

#include <QString>

#include <optional>

namespace quenli::ui::auth {

/// The field rules of the sign-in and sign-up forms. Each returns the first
/// failing rule's message, or none when the text is valid.
std::optional<QString> checkIdentifier(const QString &text);
std::optional<QString> checkLoginPassword(const QString &text);
std::optional<QString> checkEmail(const QString &text);
std::optional<QString> checkUsername(const QString &text);
std::optional<QString> checkNewPassword(const QString &text);
std::optional<QString> checkConfirmation(const QString &confirmation, const QString &password);

inline constexpr int kUsernameMaxLength = utils::kUsernameLimit.characters;
inline constexpr int kPasswordMinLength = 6;

/// What may be typed into a field: everything else is dropped while typing
/// and pasting.
enum class FieldCharacters { Any, NoWhitespace, UsernameOnly };

/// `text` without the characters `allowed` refuses.
QString filterCharacters(const QString &text, FieldCharacters allowed);

} // namespace quenli::ui::auth
