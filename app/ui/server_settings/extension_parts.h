#pragma once

#include <QString>

class QWidget;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class TextLabel;
}

namespace quenli::ui::server_settings {

/// A list heading of the extension dialogs ("PERMISSIONS"): 10 pixels,
/// bold, spaced, muted.
kit::TextLabel *extensionHeading(config::ThemeManager &theme, const QString &text, QWidget *parent);

/// The tinted box of an extension's bot: a robot glyph beside `line` and,
/// when given, the muted `under` it (then `line` is a small strong title).
QWidget *botBox(config::ThemeManager &theme, const QString &line, const QString &under, QWidget *parent);

} // namespace quenli::ui::server_settings
