#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::ui::messages {

/// What the signed-in user may do with one message row.
struct RowPermissions {
    bool signedIn = false;
    /// The signed-in user wrote the message.
    bool own = false;
    /// May react and reply: always in a direct conversation, else by the channel's send right.
    bool canSend = false;
    /// May pin and unpin: always in a direct conversation, else by the channel's pin right.
    bool canPin = false;
    /// May delete: the own message, or any with the server's manage-messages right.
    bool canDelete = false;

    bool operator==(const RowPermissions &) const = default;
};

struct RowPermissionInputs {
    std::optional<QString> ownId;
    QString authorId;
    /// A direct-message row ("direct_messages").
    bool direct = false;
    /// The selected channel's send and pin rights (ignored for direct rows).
    bool sendInChannel = false;
    bool pinInChannel = false;
    /// The server-level manage-messages right.
    bool manageMessages = false;
};

RowPermissions rowPermissionsFor(const RowPermissionInputs &inputs);

/// Everything a row's controls can do.
enum class RowAction {
    React,
    MoreReactions,
    Reply,
    Edit,
    Delete,
    CopyText,
    Pin,
    Unpin,
    /// The menu's row of all quick reactions.
    QuickReactions,
    MoreEmojis,
    CloseBar,
};

/// One control of the hover toolbar or the quick-reaction bar.
struct HoverButton {
    RowAction action = RowAction::React;
    /// The emoji of a React button.
    QString emoji;
    QString tooltip;
    /// A stable name for the widget ("hover.reply", "hover.react.0", ...).
    QString name;

    bool operator==(const HoverButton &) const = default;
};

/// The toolbar of a hovered row: with the send right the first three quick
/// reactions and "More Reactions", then "Reply"; "Edit" for the own message;
/// "Delete" for the own message or with the right to delete.
QList<HoverButton> hoverToolbarFor(const RowPermissions &permissions, const QStringList &quickReactions);
/// The bar of every quick reaction (no tooltips), "More emojis" and a close button.
QList<HoverButton> quickReactionBarFor(const QStringList &quickReactions);

/// One entry of a row's context menu.
struct RowMenuEntry {
    RowAction action = RowAction::Reply;
    QString label;
    bool destructive = false;

    bool operator==(const RowMenuEntry &) const = default;
};

/// The row's menu in order, each entry only where its rule holds; empty
/// when nobody is signed in.
QList<RowMenuEntry> rowMenuFor(const RowPermissions &permissions, bool hasText, bool pinned);

} // namespace quenli::ui::messages
