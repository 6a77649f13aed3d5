#pragma once

#include <QString>
#include <QStringView>

namespace quenli::utils {

/// How long a text may be, as users count and as the backend stores: at
/// most `characters` characters as they are seen (an emoji sequence, a flag
/// or a letter with its accents is one) and at most `codePoints` code
/// points. The backend checks the same two bounds.
struct TextLimit {
    int characters = 0;
    int codePoints = 0;
    bool operator==(const TextLimit &) const = default;
};

inline constexpr TextLimit kUsernameLimit { 25, 25 };
inline constexpr TextLimit kPasswordLimit { 50, 50 };
inline constexpr TextLimit kDisplayNameLimit { 25, 400 };
inline constexpr TextLimit kHeadlineLimit { 50, 800 };
inline constexpr TextLimit kMessageLimit { 2500, 8000 };

/// The characters of `text` as the user sees them (grapheme clusters).
qsizetype visibleLength(const QString &text);
qsizetype codePointCount(QStringView text);
bool fitsLimit(const QString &text, TextLimit limit);

/// A field's text with its cursor.
struct FieldText {
    QString text;
    int cursor = 0;
    bool operator==(const FieldText &) const = default;
};
/// What a field keeps of an edit from `before` to `edited`: all of it when
/// it fits, else the inserted part cut between characters to what fits (a
/// paste keeps its start), the cursor after it. A `before` that does not fit
/// itself is cut at its end.
FieldText keptWithinLimit(const QString &before, const FieldText &edited, TextLimit limit);

} // namespace quenli::utils
