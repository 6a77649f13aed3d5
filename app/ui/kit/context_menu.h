#pragma once

#include "ui/kit/nav_glyphs.h"

#include <QCoroTask>
#include <QList>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {

/// One entry of the application's context menu.
struct ContextMenuItem {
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
    /// A row drawn by the caller instead of the label.
    std::function<QWidget *()> customBuilder;

    static ContextMenuItem header(QString label);
    static ContextMenuItem divider();
};

/// Shows `items` as a pop-up menu at the global position `at`. While one of
/// these menus is open a second call returns at once. Ends when the menu
/// closes; choosing an entry closes the menu, then runs its tap.
[[nodiscard]] QCoro::Task<> showQuenliContextMenu(
    QWidget *context, config::ThemeManager &theme, QPoint at, QList<ContextMenuItem> items);

/// Whether one of these menus is open.
bool isQuenliContextMenuOpen();

} // namespace quenli::ui::kit
