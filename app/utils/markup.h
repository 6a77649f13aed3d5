#pragma once

#include "models/user.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace quenli::platform {
struct UrlLauncher;
}

namespace quenli::utils {

/// A theme colour a markup piece asks for; the renderer maps it to the
/// current theme's value.
enum class MarkupColor {
    /// No colour of its own: the paragraph's.
    Inherit,
    /// The colour scheme's on-surface colour.
    OnSurface,
    Accent,
    Muted,
};

struct MarkupStyle {
    MarkupColor color = MarkupColor::Inherit;
    /// 0: the paragraph's.
    double fontSize = 0;
    /// 0: the paragraph's.
    int weight = 0;
    bool italic = false;
    bool lineThrough = false;
    bool underline = false;
    bool monospace = false;
    /// Inherit: no background.
    MarkupColor background = MarkupColor::Inherit;
    double backgroundOpacity = 0;

    bool operator==(const MarkupStyle &) const = default;
};

/// A mention of a user the caller knows: a tap opens that user's profile.
struct MarkupMention {
    QString userId;
    /// Shown as the tooltip.
    QString displayName;

    bool operator==(const MarkupMention &) const = default;
};

/// One styled inline piece of a message paragraph.
struct MarkupPiece {
    enum class Kind {
        Run,
        /// A resolved mention, placed as an inline element on the baseline.
        InlineMention,
    };

    Kind kind = Kind::Run;
    QString text;
    MarkupStyle style;
    /// Set on link runs: the address text, opened with openMarkupLink.
    std::optional<QString> link;
    /// Set on resolved mentions.
    std::optional<MarkupMention> mention;

    /// Shows the hand pointer.
    bool isClickable() const { return link.has_value() || mention.has_value(); }

    bool operator==(const MarkupPiece &) const = default;
};

/// Message markup as styled pieces: "# " and "## " headings, "- " bullets,
/// `code`, **bold**, *italic*, ~~struck~~, http(s) links and @mentions
/// resolved against `usersByUsername`. Markup does not nest. Never fails.
QList<MarkupPiece> parseMarkup(
    const QString &text, const QHash<QString, models::User> &usersByUsername, double fontSize);

/// Opens a link piece's address in the default browser. An address that does
/// not parse as an http(s) URL with a host is not opened; returns false then.
bool openMarkupLink(const QString &link, platform::UrlLauncher &launcher);

} // namespace quenli::utils
