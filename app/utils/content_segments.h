#pragma once

#include "utils/embed_data.h"

#include <QList>
#include <QString>

#include <variant>

namespace quenli::utils {

/// Plain prose of a message, trimmed at both ends.
struct TextSegment {
    QString text;
    bool operator==(const TextSegment &) const = default;
};

/// A content block that could be read.
struct EmbedSegment {
    EmbedData data;
    bool operator==(const EmbedSegment &) const = default;
};

using ContentSegment = std::variant<TextSegment, EmbedSegment>;

/// Splits a message text into prose and content blocks, in order. A block of
/// the form ":::embed|slash|card\n...\n:::" whose body cannot be read stays
/// part of the text around it. Text segments that trim to nothing are dropped.
QList<ContentSegment> parseContentSegments(const QString &text);

/// True when the text holds anything of block form, readable or not.
bool hasEmbedBlocks(const QString &text);

/// The text with each block replaced by a short label ("[used /poll]",
/// "[embed: Title]", "[card: Title]"), unreadable blocks removed, trimmed.
QString stripEmbedBlocks(const QString &text);

} // namespace quenli::utils
