/*
 * Turns rights, names and a text length into the plain values a composer displays, without
 * touching a widget or keeping state.
 */
#include "ui/messages/composer_model.h"

namespace quenli::ui::messages {

ComposerModel channelComposerFor(const ChannelComposerInputs &inputs)
{
    const bool maySend = !inputs.channelName || inputs.maySend;
    const bool mayAttach = !inputs.channelName || inputs.mayAttach;
    ComposerModel model;
    // The missing right is tested first, so a closed channel shows the refusal and not its name.
    if (!maySend)
        model.hint = QStringLiteral("You do not have permission to send messages in this channel");
    else if (inputs.channelName)
        model.hint = QStringLiteral("Message #") + *inputs.channelName;
    else
        model.hint = QStringLiteral("Message...");
    model.enabled = maySend;
    // The right to attach counts only together with the right to send.
    model.canAttach = maySend && mayAttach;
    model.reply = inputs.reply;
    return model;
}

ComposerModel dmComposerFor(const DmComposerInputs &inputs)
{
    // enabled and canAttach keep their default of true, as these inputs carry no rights.
    ComposerModel model;
    model.hint = QStringLiteral("Message ") + inputs.friendName.value_or(QStringLiteral("friend"));
    model.reply = inputs.reply;
    return model;
}

CounterModel counterFor(qsizetype length)
{
    return { lengthCounterText(length), length >= kCounterWarnFrom };
}

ReplyBarModel replyBarOf(const std::optional<QString> &authorName, const std::optional<QString> &content)
{
    return { authorName.value_or(QStringLiteral("Unknown")), content };
}

} // namespace quenli::ui::messages
