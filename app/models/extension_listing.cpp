/*
 * Builds a marketplace entry from a row, its nested submitter object and vote counts passed in by
 * the caller.
 */
#include "models/extension_listing.h"

#include "core/json_row.h"

namespace quenli::models {

ExtensionListing ExtensionListing::fromJson(const QJsonObject &object, int upvotes, int downvotes)
{
    const core::JsonRow row(object);
    // Without "users" this is an empty object, so both name lookups below find nothing and author
    // stays unset.
    const core::JsonRow users(row.get<QJsonObject>(u"users", {}));
    // The results are dropped on purpose; these two reads only check the types.
    row.opt<QString>(u"long_description");
    row.opt<QStringList>(u"screenshots");

    ExtensionListing listing;
    listing.id = row.req<QString>(u"id");
    listing.name = row.get<QString>(u"name", QStringLiteral("Extension"));
    listing.description = row.opt<QString>(u"description");
    listing.version = row.opt<QString>(u"version");
    listing.iconUrl = row.opt<QString>(u"icon_url");
    listing.permissions = row.get<QStringList>(u"permissions", {});
    listing.category = row.opt<QString>(u"category");
    listing.upvotes = upvotes;
    listing.downvotes = downvotes;
    listing.author = users.opt<QString>(u"username");
    // Tests for absence, so a username that is an empty string is kept.
    if (!listing.author)
        listing.author = users.opt<QString>(u"display_name");
    listing.botDisplayName = row.opt<QString>(u"bot_display_name");
    return listing;
}

} // namespace quenli::models
