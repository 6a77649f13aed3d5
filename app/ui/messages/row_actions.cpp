/*
 * Decides which controls a message row offers, without touching widgets. rowPermissionsFor reduces
 * the user's identity and rights to a RowPermissions, and the toolbar and menu builders turn that
 * into ordered lists of actions. The quick-reaction bar depends on the reactions alone. Nothing is
 * kept between calls.
 */
#include "ui/messages/row_actions.h"

namespace quenli::ui::messages {

namespace {

constexpr int kToolbarReactions = 3;

HoverButton button(RowAction action, const QString &tooltip, const QString &name)
{
    return { action, {}, tooltip, name };
}

} // namespace

RowPermissions rowPermissionsFor(const RowPermissionInputs &inputs)
{
    RowPermissions permissions;
    permissions.signedIn = inputs.ownId.has_value();
    // Without an own id nothing counts as own, even if authorId is empty too.
    permissions.own = inputs.ownId && *inputs.ownId == inputs.authorId;
    // Sending and pinning are judged apart from being signed in; rowMenuFor tests signedIn itself.
    permissions.canSend = inputs.direct || inputs.sendInChannel;
    permissions.canPin = inputs.direct || inputs.pinInChannel;
    permissions.canDelete = permissions.own || inputs.manageMessages;
    return permissions;
}

QList<HoverButton> hoverToolbarFor(const RowPermissions &permissions, const QStringList &quickReactions)
{
    QList<HoverButton> buttons;
    if (permissions.canSend) {
        // Bounded both ways: five quick reactions give hover.react.0 to hover.react.2, two give
        // only 0 and 1.
        for (int i = 0; i < kToolbarReactions && i < quickReactions.size(); ++i)
            buttons.append({ RowAction::React, quickReactions.at(i), quickReactions.at(i),
                QStringLiteral("hover.react.%1").arg(i) });
        buttons.append(
            button(RowAction::MoreReactions, QStringLiteral("More Reactions"), QStringLiteral("hover.more")));
        buttons.append(button(RowAction::Reply, QStringLiteral("Reply"), QStringLiteral("hover.reply")));
    }
    if (permissions.own)
        buttons.append(button(RowAction::Edit, QStringLiteral("Edit"), QStringLiteral("hover.edit")));
    // rowPermissionsFor already folds own into canDelete; testing both also covers a
    // RowPermissions filled in otherwise.
    if (permissions.own || permissions.canDelete)
        buttons.append(button(RowAction::Delete, QStringLiteral("Delete"), QStringLiteral("hover.delete")));
    return buttons;
}

QList<HoverButton> quickReactionBarFor(const QStringList &quickReactions)
{
    QList<HoverButton> buttons;
    // Names count positions, not emojis, so they stay the same when the reactions change.
    for (qsizetype i = 0; i < quickReactions.size(); ++i)
        buttons.append({ RowAction::React, quickReactions.at(i), {}, QStringLiteral("quickBar.react.%1").arg(i) });
    buttons.append(button(RowAction::MoreEmojis, QStringLiteral("More emojis"), QStringLiteral("quickBar.more")));
    buttons.append(button(RowAction::CloseBar, {}, QStringLiteral("quickBar.close")));
    return buttons;
}

QList<RowMenuEntry> rowMenuFor(const RowPermissions &permissions, bool hasText, bool pinned)
{
    QList<RowMenuEntry> entries;
    // Comes before the other rules, so not even Copy Text is offered when signed out.
    if (!permissions.signedIn)
        return entries;
    if (permissions.canSend) {
        // Has no label, as it stands for a row of reactions.
        entries.append({ RowAction::QuickReactions, {}, false });
        entries.append({ RowAction::Reply, QStringLiteral("Reply"), false });
    }
    if (hasText)
        entries.append({ RowAction::CopyText, QStringLiteral("Copy Text"), false });
    // Pin and Unpin share one place in the menu; `pinned` picks which.
    if (permissions.canPin)
        entries.append(pinned ? RowMenuEntry { RowAction::Unpin, QStringLiteral("Unpin Message"), false }
                              : RowMenuEntry { RowAction::Pin, QStringLiteral("Pin Message"), false });
    if (permissions.own)
        entries.append({ RowAction::Edit, QStringLiteral("Edit Message"), false });
    // The only entry marked destructive.
    if (permissions.own || permissions.canDelete)
        entries.append({ RowAction::Delete, QStringLiteral("Delete Message"), true });
    return entries;
}

} // namespace quenli::ui::messages
