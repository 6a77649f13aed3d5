#pragma once

#include <QString>
#include <QStringList>

#include <span>
#include <string_view>

namespace quenli::ui::kit {

/// One tab of the emoji picker: its emojis in display order. An emoji is one
/// user-perceived character, possibly a sequence of code points.
struct EmojiCategory {
    std::u16string_view name;
    std::u16string_view tab;
    std::span<const std::u16string_view> emojis;
};

/// What a search finds an emoji by: lower-case words separated by single spaces.
struct EmojiKeywords {
    std::u16string_view emoji;
    std::u16string_view keywords;
};

/// The ten categories, Smileys first.
std::span<const EmojiCategory> emojiCategories();
/// The searchable emojis, in the order results are listed.
std::span<const EmojiKeywords> emojiKeywords();

/// What the picker lists: with an empty query the emojis of `category`;
/// otherwise every searchable emoji whose keywords contain the query,
/// ignoring case (the query is not trimmed).
QStringList shownEmojis(int category, const QString &query);

inline QString toQString(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

} // namespace quenli::ui::kit
