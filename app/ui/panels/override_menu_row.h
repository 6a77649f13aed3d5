#pragma once

#include "ui/kit/nav_glyphs.h"

#include <QString>
#include <QWidget>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::panels {

/// A notification mode the server's mode overrides, as a menu row: faint,
/// its icon (or check mark) and label over "Server override"; not choosable.
class OverrideMenuRow final : public QWidget {
    Q_OBJECT
public:
    OverrideMenuRow(config::ThemeManager &theme, QString label, kit::NavGlyph icon, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    QString m_label;
    kit::NavGlyph m_icon;
};

} // namespace quenli::ui::panels
