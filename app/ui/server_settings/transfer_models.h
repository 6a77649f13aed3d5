#pragma once

#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace quenli::ui::server_settings {

/// The candidates (member rows with a nested "users" row), in their order,
/// whose lower-cased display name or username contains the lower-cased
/// `text`; the text is not trimmed, and an empty one matches nobody.
QList<QJsonObject> transferMatches(const QList<QJsonObject> &candidates, const QString &text);

/// Where the suggestions stand under a search field whose box in the window
/// is `field`, in a window `windowHeight` high: they overlap the field's
/// bottom by 22 pixels, have its left edge and width, and are 56 pixels a
/// row, between 56 and 224 pixels and no taller than the room left above a
/// 16-pixel margin (56 at least). None without matches or before the field
/// was laid out.
std::optional<QRect> suggestionBoxFor(const QRect &field, int windowHeight, qsizetype matches);

/// "Transfer" may be pressed: a member is chosen and the confirmation is
/// "TRANSFER" (upper case) once surrounding spaces are gone.
bool transferConfirmed(bool memberChosen, const QString &typed);

} // namespace quenli::ui::server_settings
