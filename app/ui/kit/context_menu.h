#pragma once

#include "ui/kit/nav_glyphs.h"

#include <QCoroTask>
#include <QList>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {

/// One entry of the application's context menu.
struct ContextMenuItem {
    /// The entry's text; the section title of a header; empty for dividers and custom rows.
    QString label;
    std::optional<NavGlyph> icon;
    std::function<void()> onTap;
    /// Icon and label in the danger colour.
    bool isDestructive = false;
    /// Drawn faint and not tappable.
    bool isDisabled = false;
    /// A separator line.
    bool isDivider = false;
    /// A section label in upper case, not tappable.
    bool isHeader = false;
    /// A row the caller draws, given the widget that asked for the menu and
    /// a `close` that closes it; the row as a whole is not tappable, only
    /// the controls it holds.
    std::function<QWidget *(QWidget *context, std::function<void()> close)> customBuilder;

    static ContextMenuItem header(QString label);
    static ContextMenuItem divider();
};

/// The menu rows of a screen's own menu entries (any type with `kind`,
/// `label`, `icon` and `destructive`): headers and dividers as they are, and
/// for each item a row with its label, icon and colour that `fill(entry, row)`
/// then gives its work.
template <typename Entry, typename Fill>
QList<ContextMenuItem> menuItemsFor(const QList<Entry> &entries, const Fill &fill)
{
    QList<ContextMenuItem> items;
    for (const Entry &entry : entries) {
        if (entry.kind == Entry::Kind::Divider) {
            items.append(ContextMenuItem::divider());
            continue;
        }
        if (entry.kind == Entry::Kind::Header) {
            items.append(ContextMenuItem::header(entry.label));
            continue;
        }
        ContextMenuItem item;
        item.label = entry.label;
        item.icon = entry.icon;
        item.isDestructive = entry.destructive;
        fill(entry, item);
        items.append(std::move(item));
    }
    return items;
}

/// Heights of the menu's entries.
inline constexpr int kMenuEntryHeight = 48;
inline constexpr int kMenuHeaderHeight = 28;
inline constexpr int kMenuDividerHeight = 8;

/// Shows `items` as a pop-up menu with its top-left corner at the global
/// position `at`, moved back inside the window of `context` where it would
/// leave it. Only one of these menus is open at a time: a call while one is
/// open returns at once and shows nothing. Ends when the menu has closed;
/// choosing an entry closes the menu, then runs its tap. A failure while
/// building the menu reaches the caller and leaves no menu open.
[[nodiscard]] QCoro::Task<> showQuenliContextMenu(
    QWidget *context, config::ThemeManager &theme, QPoint at, QList<ContextMenuItem> items);

/// Whether one of these menus is open.
bool isQuenliContextMenuOpen();

} // namespace quenli::ui::kit
