#pragma once

#include "ui/messages/message_limits.h"

#include <QString>

#include <optional>

namespace quenli::ui::messages {

/// The answer bar above the input.
struct ReplyBarModel {
    QString authorName;
    std::optional<QString> content;

    bool operator==(const ReplyBarModel &) const = default;
};

/// What a composer shows besides its own text and files.
struct ComposerModel {
    QString hint;
    /// The input takes text.
    bool enabled = true;
    /// The attach button is there.
    bool canAttach = true;
    std::optional<ReplyBarModel> reply;

    bool operator==(const ComposerModel &) const = default;
};

struct ChannelComposerInputs {
    /// The open channel's name; none without one.
    std::optional<QString> channelName;
    bool maySend = true;
    bool mayAttach = true;
    /// The answered message's author (display name when cached) and content.
    std::optional<ReplyBarModel> reply;
};
/// Without an open channel both rights count as given.
ComposerModel channelComposerFor(const ChannelComposerInputs &inputs);

struct DmComposerInputs {
    /// The open friend's display name, when cached.
    std::optional<QString> friendName;
    std::optional<ReplyBarModel> reply;
};
ComposerModel dmComposerFor(const DmComposerInputs &inputs);

/// The length line under the files: nothing below 2000 units.
struct CounterModel {
    QString text;
    /// 100 or fewer units remain.
    bool nearLimit = false;

    bool operator==(const CounterModel &) const = default;
};
CounterModel counterFor(qsizetype length);

/// The answered message's author as the bar names it: "Unknown" when not cached.
ReplyBarModel replyBarOf(const std::optional<QString> &authorName, const std::optional<QString> &content);

} // namespace quenli::ui::messages
