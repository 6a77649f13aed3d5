/*
 * The transfer dialog's rules without widgets: who matches the typed text, where the suggestions
 * stand and when the transfer may be pressed.
 */
#include "ui/server_settings/transfer_models.h"

#include <algorithm>

namespace quenli::ui::server_settings {

namespace {

constexpr int kRowHeight = 56;
constexpr int kMinHeight = 56;
constexpr int kMaxHeight = 224;

} // namespace

QList<QJsonObject> transferMatches(const QList<QJsonObject> &candidates, const QString &text)
{
    const QString query = text.toLower();
    // Needed because every string contains the empty one, so all candidates would match.
    if (query.isEmpty())
        return {};
    QList<QJsonObject> matches;
    for (const QJsonObject &row : candidates) {
        const QJsonObject user = row.value(QLatin1String("users")).toObject();
        if (user.value(QLatin1String("display_name")).toString().toLower().contains(query)
            || user.value(QLatin1String("username")).toString().toLower().contains(query))
            matches.append(row);
    }
    return matches;
}

std::optional<QRect> suggestionBoxFor(const QRect &field, int windowHeight, qsizetype matches)
{
    if (matches <= 0 || !field.isValid())
        return std::nullopt;
    const int top = field.top() + field.height() - 22;
    // With a field at top 100, 48 high, `top` is 126. A window 800 high leaves 658, capped at 224;
    // one 200 high leaves 58.
    const int greatest = std::clamp(windowHeight - top - 16, kMinHeight, kMaxHeight);
    // `greatest` is never below 56, as the clamp requires. Two matches give 112; five need 280 and
    // are cut to `greatest`.
    const int height = int(std::clamp(matches * kRowHeight, qsizetype(kMinHeight), qsizetype(greatest)));
    return QRect(field.left(), top, field.width(), height);
}

bool transferConfirmed(bool memberChosen, const QString &typed)
{
    return memberChosen && typed.trimmed() == QLatin1String("TRANSFER");
}

} // namespace quenli::ui::server_settings
