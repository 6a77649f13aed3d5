#pragma once

#include "ui/kit/avatar.h"

#include <QRect>
#include <QString>

#include <optional>

class QPainter;

namespace quenli::ui::kit {

/// One row of a side panel's list (a channel, a conversation, a friend, a
/// member) or the heading of a run of them. Comparable, so a list of them is
/// a view model that publishes only when something shown changed.
struct ListRow {
    enum class Kind { Item, Section };
    /// How the text is inked: quiet rows are softer until selected or unread.
    enum class Tone { Quiet, Full, Muted };

    QString id;
    Kind kind = Kind::Item;
    QString text;
    /// Where the row leads with a glyph ("#") when it has no avatar.
    QString glyph;
    std::optional<AvatarModel> avatar;
    double avatarRadius = 16;
    int height = 32;
    /// Extra space on both sides, inside the list's width.
    int inset = 0;
    Tone tone = Tone::Quiet;
    bool interactive = true;
    bool selected = false;
    bool unread = false;
    bool bot = false;
    QString toolTip;

    bool operator==(const ListRow &) const = default;

    static ListRow section(QString id, QString title, int height, int inset = 0);
};

/// Paints `row` into `rect`: the tinted box when selected or hovered, the
/// avatar or glyph, the text (elided), the bot tag and the unread dot.
void paintListRow(
    QPainter &p, const QRect &rect, const ListRow &row, bool hovered, const QFont &base, const config::Theme &theme);

} // namespace quenli::ui::kit
