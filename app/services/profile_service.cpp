/*
 * Fetches what a profile view needs: a user through a stored procedure, and the extension
 * belonging to a bot user through a table query. Both take the first row of the reply and give no
 * value when there is none or it is not an object.
 */
#include "services/profile_service.h"

#include "supabase/supabase_client.h"

#include <QJsonArray>
#include <QJsonObject>

namespace quenli::services {
namespace {

// A missing key, a null and a non-string all give no value, whereas an empty string is kept as a
// value.
std::optional<QString> textOf(const QJsonObject &row, QLatin1String key)
{
    const QJsonValue v = row.value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

} // namespace

QCoro::Task<std::optional<models::User>> ProfileService::fetchProfile(QString userId)
{
    const QJsonObject arguments { { QStringLiteral("p_user_id"), userId } };
    const QString procedure = QStringLiteral("get_user_profile");
    const QJsonValue reply = co_await m_client.rpc(procedure, arguments);
    // A reply that is not an array, such as null, turns into an empty one and so ends as "no
    // profile".
    const QJsonArray rows = reply.toArray();
    if (rows.isEmpty() || !rows.first().isObject())
        co_return std::nullopt;
    co_return models::User::fromJson(rows.first().toObject());
}

QCoro::Task<std::optional<BotExtension>> ProfileService::fetchBotExtension(QString botUserId)
{
    auto query = m_client.from(QStringLiteral("extensions"));
    // The "users:submitted_by(...)" part embeds the row that submitted_by refers to and returns it
    // under the key "users".
    query
        .select(QStringLiteral("id, name, description, version, icon_url, category, "
                               "users:submitted_by(username, display_name)"))
        .eq(QStringLiteral("bot_user_id"), botUserId)
        .limit(1);
    const QJsonArray rows = co_await query.execute();
    if (rows.isEmpty() || !rows.first().isObject())
        co_return std::nullopt;
    const QJsonObject row = rows.first().toObject();
    // Without an author this is an empty object, so both author fields stay unset and the
    // extension is still returned.
    const QJsonObject author = row.value(QLatin1String("users")).toObject();
    // The values are matched to the fields by position. As they share one type, the compiler would
    // not notice two of them swapped.
    co_return BotExtension { textOf(row, QLatin1String("name")), textOf(row, QLatin1String("description")),
        textOf(row, QLatin1String("version")), textOf(row, QLatin1String("icon_url")),
        textOf(row, QLatin1String("category")), textOf(author, QLatin1String("username")),
        textOf(author, QLatin1String("display_name")) };
}

} // namespace quenli::services
