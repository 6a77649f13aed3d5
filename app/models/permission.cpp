/*
 * Holds the fixed table of names, labels and categories behind Permission, and answers its lookups
 * from it. A permission's bit is its index in the table, so the text methods are plain array
 * reads, while the list methods walk the bits from 0 upwards. The table order must therefore match
 * the order of Permission::Value.
 */
#include "models/permission.h"

#include <array>

namespace quenli::models {
namespace {

// A new permission needs an entry at the same position as its enumerator. The array size comes
// from Permission::count, so an entry too many does not compile, but a forgotten one compiles and
// leaves null texts and the category General at the end.
struct PermissionInfo {
    const char *name;
    const char *label;
    PermissionCategory category;
};

// Indexed by bit.
constexpr std::array<PermissionInfo, Permission::count> kPermissions { {
    { "viewChannel", "View Channel", PermissionCategory::Channel },
    { "manageChannels", "Manage Channels", PermissionCategory::General },
    { "manageServer", "Manage Server", PermissionCategory::General },
    { "manageRoles", "Manage Roles", PermissionCategory::General },
    { "manageInvites", "Manage Invites", PermissionCategory::General },
    { "kickMembers", "Kick Members", PermissionCategory::General },
    { "banMembers", "Ban Members", PermissionCategory::General },
    { "sendMessages", "Send Messages", PermissionCategory::Text },
    { "manageMessages", "Manage Messages", PermissionCategory::Text },
    { "attachFiles", "Attach Files", PermissionCategory::Text },
    { "mentionEveryone", "Mention Everyone", PermissionCategory::Text },
    { "pinMessages", "Pin Messages", PermissionCategory::Text },
    { "connect", "Connect", PermissionCategory::Voice },
    { "speak", "Speak", PermissionCategory::Voice },
    { "muteMembers", "Mute Members", PermissionCategory::Voice },
    { "deafenMembers", "Deafen Members", PermissionCategory::Voice },
    { "moveMembers", "Move Members", PermissionCategory::Voice },
    { "useCamera", "Use Camera", PermissionCategory::Voice },
    { "screenShare", "Screen Share", PermissionCategory::Voice },
    { "embedLinks", "Embed Links", PermissionCategory::Text },
    { "manageExtensions", "Manage Extensions", PermissionCategory::General },
} };

const PermissionInfo &info(Permission permission)
{
    // The index is not range-checked, so the bit must be within 0 to 20. Speak, for example, is
    // bit 13 and finds the "speak" entry.
    return kPermissions[static_cast<std::size_t>(permission.bit())];
}

} // namespace

QString categoryName(PermissionCategory category)
{
    switch (category) {
    case PermissionCategory::General:
        return QStringLiteral("General");
    case PermissionCategory::Text:
        return QStringLiteral("Text");
    case PermissionCategory::Voice:
        return QStringLiteral("Voice");
    case PermissionCategory::Channel:
        break;
    }
    return QStringLiteral("Channel");
}

QString Permission::label() const
{
    return QLatin1String(info(*this).label);
}

PermissionCategory Permission::category() const
{
    return info(*this).category;
}

QString Permission::name() const
{
    return QLatin1String(info(*this).name);
}

QString Permission::textForm() const
{
    return QStringLiteral("Permission.") + name();
}

QList<Permission> Permission::values()
{
    QList<Permission> list;
    list.reserve(count);
    // The cast is valid because the enumerators run from 0 to count - 1 without gaps.
    for (int bit = 0; bit < count; ++bit)
        list.append(static_cast<Value>(bit));
    return list;
}

// Results come in bit order, not grouped by theme: for Text that is bits 7 to 11 and then 19, so
// Embed Links comes last.
QList<Permission> Permission::inCategory(PermissionCategory category)
{
    QList<Permission> list;
    for (int bit = 0; bit < count; ++bit) {
        if (kPermissions[static_cast<std::size_t>(bit)].category == category)
            list.append(static_cast<Value>(bit));
    }
    return list;
}

QList<Permission> Permission::general()
{
    return inCategory(PermissionCategory::General);
}

QList<Permission> Permission::text()
{
    return inCategory(PermissionCategory::Text);
}

QList<Permission> Permission::voice()
{
    return inCategory(PermissionCategory::Voice);
}

QList<Permission> Permission::channel()
{
    // Currently a list of one, View Channel.
    return inCategory(PermissionCategory::Channel);
}

} // namespace quenli::models
