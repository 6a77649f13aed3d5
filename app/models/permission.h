#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

namespace quenli::models {

enum class PermissionCategory { General, Text, Voice, Channel };

/// "General", "Text", "Voice" or "Channel".
QString categoryName(PermissionCategory category);

/// One of the 21 permissions a role or channel override grants through a mask.
///
/// The bit of each value is its position in `Value` and is stored data: every
/// mask in the backend depends on it, so values are only ever appended.
class Permission {
public:
    enum Value : int {
        ViewChannel,
        ManageChannels,
        ManageServer,
        ManageRoles,
        ManageInvites,
        KickMembers,
        BanMembers,
        SendMessages,
        ManageMessages,
        AttachFiles,
        MentionEveryone,
        PinMessages,
        Connect,
        Speak,
        MuteMembers,
        DeafenMembers,
        MoveMembers,
        UseCamera,
        ScreenShare,
        EmbedLinks,
        ManageExtensions,
    };
    static constexpr int count = ManageExtensions + 1;

    constexpr Permission(Value value)
        : m_value(value)
    {
    }

    constexpr Value value() const { return m_value; }
    constexpr int bit() const { return m_value; }
    /// The text beside its switch, e.g. "View Channel".
    QString label() const;
    PermissionCategory category() const;
    /// "viewChannel", ...
    QString name() const;
    /// "Permission.viewChannel", ...
    QString textForm() const;

    constexpr bool isSet(qint64 mask) const;

    /// Every value in declaration (bit) order.
    static QList<Permission> values();
    static QList<Permission> general();
    static QList<Permission> text();
    static QList<Permission> voice();
    static QList<Permission> channel();
    static QList<Permission> inCategory(PermissionCategory category);

    constexpr bool operator==(const Permission &) const = default;

private:
    Value m_value;
};

/// Mask operations. Bits the client does not know (above 20) pass through
/// untouched; a bit number outside 0..63 never reads as set and changes nothing.
struct Permissions {
    Permissions() = delete;

    /// Bits 0 to 20: every permission; the server owner's effective mask.
    static constexpr qint64 all = 2097151;
    /// The mask a new role starts with.
    static constexpr qint64 newRole = 933505;

    static constexpr bool isBitSet(qint64 mask, int bit)
    {
        return bit >= 0 && bit <= 63 && (static_cast<quint64>(mask) >> bit & 1u) != 0;
    }
    static constexpr qint64 withBit(qint64 mask, int bit)
    {
        if (bit < 0 || bit > 63)
            return mask;
        return static_cast<qint64>(static_cast<quint64>(mask) | (quint64(1) << bit));
    }
    static constexpr qint64 withoutBit(qint64 mask, int bit)
    {
        if (bit < 0 || bit > 63)
            return mask;
        return static_cast<qint64>(static_cast<quint64>(mask) & ~(quint64(1) << bit));
    }

    static constexpr qint64 grant(qint64 mask, Permission permission) { return withBit(mask, permission.bit()); }
    static constexpr qint64 remove(qint64 mask, Permission permission) { return withoutBit(mask, permission.bit()); }
};

constexpr bool Permission::isSet(qint64 mask) const
{
    return Permissions::isBitSet(mask, bit());
}

/// Lets holder families be keyed by a permission.
inline size_t qHash(Permission permission, size_t seed = 0) noexcept
{
    return ::qHash(permission.bit(), seed);
}

} // namespace quenli::models
