/*
 * Builds and runs the database queries behind the extension holders and turns the JSON rows into
 * models. The helpers in the unnamed namespace only describe a query; the fetch coroutines execute
 * it. Slash commands and the marketplace take two queries in sequence, the second filtered by ids
 * from the first, and both stop early when the first finds nothing. A failed query is not caught
 * here, so it reaches the awaiting caller.
 */
#include "providers/extension_queries.h"

#include "supabase/supabase_client.h"

#include <QHash>
#include <QJsonArray>

namespace quenli::providers {

using supabase::Condition;

namespace {

const QString kServerExtensions = QStringLiteral("server_extensions");
const QString kServerId = QStringLiteral("server_id");
const QString kExtensionId = QStringLiteral("extension_id");
const QString kEnabled = QStringLiteral("enabled");
const QString kCreatedAt = QStringLiteral("created_at");
const QLatin1String kCategoryPrefix("category:");

// Queries are built outside the coroutines: brace-initialised lists and
// literals inside a co_await expression trip the compiler.
supabase::PostgrestQuery installedIn(supabase::SupabaseClient &client, const QString &serverId, bool enabledOnly)
{
    auto query = client.from(kServerExtensions);
    // The nested extensions(...) part embeds the related extension row in each installation row,
    // which spares a second query.
    query
        .select(QStringLiteral("id, extension_id, server_id, enabled, update_reason, extensions(id, name, "
                               "icon_url, description, version, permissions, webhook_url, bot_display_name)"))
        .eq(kServerId, serverId);
    if (enabledOnly)
        query.eq(kEnabled, true);
    // No direction is passed, so the newest-first order promised by the provider's header rests on
    // the default of order().
    query.order(kCreatedAt);
    return query;
}

supabase::PostgrestQuery enabledIn(supabase::SupabaseClient &client, const QString &serverId)
{
    auto query = client.from(kServerExtensions);
    query.select(kExtensionId).eq(kServerId, serverId).eq(kEnabled, true);
    return query;
}

supabase::PostgrestQuery commandsOf(supabase::SupabaseClient &client, const QStringList &extensionIds)
{
    auto query = client.from(QStringLiteral("extension_slash_commands"));
    query.select(QStringLiteral("id, extension_id, command, description, args_hint"))
        .in(kExtensionId, extensionIds)
        .order(QStringLiteral("command"));
    return query;
}

// Matches the row of this server and extension that belongs to no particular user. The null test
// needs is(), since in SQL a comparison with = never matches null.
supabase::PostgrestQuery panelStateOf(
    supabase::SupabaseClient &client, const QString &serverId, const QString &extensionId)
{
    auto query = client.from(QStringLiteral("extension_panel_states"));
    query.select(QStringLiteral("state"))
        .eq(kServerId, serverId)
        .eq(kExtensionId, extensionId)
        .is(QStringLiteral("user_id"), supabase::Is::Null);
    return query;
}

// The columns an `ExtensionListing` is built from.
const QString kListingColumns = QStringLiteral("id, name, description, long_description, version, icon_url, "
                                               "permissions, category, screenshots, bot_display_name, "
                                               "users:submitted_by(username, display_name)");

// Turns the search text into one of three listings, all limited to approved extensions. "
// category: games " is trimmed, loses its prefix and filters on the category "games"; "chess"
// looks for that text in the name or the description; an empty text, or "category:" alone, adds no
// filter. The prefix is case-sensitive, so "Category:games" is searched as ordinary text.
supabase::PostgrestQuery approvedMatching(supabase::SupabaseClient &client, const QString &text)
{
    const QString query = text.trimmed();
    auto listing = client.from(QStringLiteral("extensions"));
    listing.select(kListingColumns).eq(QStringLiteral("status"), QStringLiteral("approved"));
    if (query.startsWith(kCategoryPrefix)) {
        const QString category = query.mid(kCategoryPrefix.size()).trimmed();
        if (!category.isEmpty())
            listing.eq(QStringLiteral("category"), category);
    } else if (!query.isEmpty()) {
        // One quoted value inside the "or" tree: separators in the text stay text.
        listing.or_({ Condition::containsText(QStringLiteral("name"), query),
            Condition::containsText(QStringLiteral("description"), query) });
    }
    listing.order(kCreatedAt);
    return listing;
}

supabase::PostgrestQuery listingById(supabase::SupabaseClient &client, const QString &id)
{
    auto listing = client.from(QStringLiteral("extensions"));
    listing.select(kListingColumns).eq(QStringLiteral("id"), id).limit(1);
    return listing;
}

supabase::PostgrestQuery votesOf(supabase::SupabaseClient &client, const QStringList &extensionIds)
{
    auto query = client.from(QStringLiteral("extension_votes"));
    query.select(QStringLiteral("extension_id, vote")).in(kExtensionId, extensionIds);
    return query;
}

// Gives one entry per row, in row order and with duplicates kept. A missing or non-string value
// becomes an empty string.
QStringList column(const QJsonArray &rows, const QString &name)
{
    QStringList values;
    for (const QJsonValue &row : rows)
        values.append(row.toObject().value(name).toString());
    return values;
}

} // namespace

// The id is taken by value so that the coroutine frame owns it across the suspension. The client
// is only referenced and must outlive the task.
QCoro::Task<QList<models::ServerExtension>> fetchServerExtensions(
    supabase::SupabaseClient &client, QString serverId, bool enabledOnly)
{
    // A named local keeps the query alive until execute() has finished.
    const auto query = installedIn(client, serverId, enabledOnly);
    const QJsonArray rows = co_await query.execute();
    QList<models::ServerExtension> extensions;
    for (const QJsonValue &row : rows)
        extensions.append(models::ServerExtension::fromJson(row.toObject()));
    co_return extensions;
}

// Finds the enabled extensions first, then the commands of all of them in one query. The result is
// therefore sorted by command across extensions, not grouped by extension.
QCoro::Task<QList<models::SlashCommand>> fetchSlashCommands(supabase::SupabaseClient &client, QString serverId)
{
    const auto enabledQuery = enabledIn(client, serverId);
    const QJsonArray enabled = co_await enabledQuery.execute();
    const QStringList ids = column(enabled, kExtensionId);
    // Without enabled extensions there can be no commands, so the second query, with its empty id
    // list, is never sent.
    if (ids.isEmpty())
        co_return QList<models::SlashCommand> {};
    const auto query = commandsOf(client, ids);
    const QJsonArray rows = co_await query.execute();
    QList<models::SlashCommand> commands;
    for (const QJsonValue &row : rows)
        commands.append(models::SlashCommand::fromJson(row.toObject()));
    co_return commands;
}

// An empty optional means that no shared state row exists, which is distinct from a failed query.
QCoro::Task<std::optional<QJsonObject>> fetchPanelStateRow(
    supabase::SupabaseClient &client, QString serverId, QString extensionId)
{
    const auto query = panelStateOf(client, serverId, extensionId);
    co_return co_await query.maybeSingle();
}

QCoro::Task<QList<models::ExtensionListing>> fetchMarketplace(supabase::SupabaseClient &client, QString query)
{
    const auto listing = approvedMatching(client, query);
    const QJsonArray rows = co_await listing.execute();
    if (rows.isEmpty())
        co_return QList<models::ExtensionListing> {};
    // One query fetches the votes for all listed extensions, instead of one query per listing.
    const auto votesQuery = votesOf(client, column(rows, QStringLiteral("id")));
    const QJsonArray votes = co_await votesQuery.execute();
    QHash<QString, int> up;
    QHash<QString, int> down;
    for (const QJsonValue &value : votes) {
        const QJsonObject vote = value.toObject();
        // Only a vote of exactly 1 counts as up. Any other value counts as down, including a
        // missing or non-numeric one, which reads as 0. Votes of 1, 1 and -1 for one extension
        // give 2 up and 1 down.
        QHash<QString, int> &tally = vote.value(QLatin1String("vote")).toDouble() == 1 ? up : down;
        ++tally[vote.value(kExtensionId).toString()];
    }
    QList<models::ExtensionListing> listings;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        const QString id = row.value(QLatin1String("id")).toString();
        // An extension without votes is in neither hash, and value() then yields 0. Walking the
        // rows rather than the tallies keeps such extensions and the query's order.
        listings.append(models::ExtensionListing::fromJson(row, up.value(id), down.value(id)));
    }
    co_return listings;
}

QCoro::Task<std::optional<models::ExtensionListing>> fetchExtensionListing(
    supabase::SupabaseClient &client, QString extensionId)
{
    const auto query = listingById(client, extensionId);
    const std::optional<QJsonObject> row = co_await query.maybeSingle();
    if (!row)
        co_return std::nullopt;
    // No votes are queried on this path, so the listing is built from its row alone, without the
    // counts that fetchMarketplace() passes.
    co_return models::ExtensionListing::fromJson(*row);
}

} // namespace quenli::providers
