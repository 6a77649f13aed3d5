#pragma once

#include "ui/kit/nav_glyphs.h"

#include <QString>
#include <QWidget>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::panels {

/// A menu entry the user cannot choose, such as a notification mode the
/// server's mode overrides: faint, its icon (or check mark) and label over
/// `note` ("Server override", or why the server would refuse it).
class OverrideMenuRow final : public QWidget {
    Q_OBJECT
public:
    OverrideMenuRow(
        config::ThemeManager &theme, QString label, kit::NavGlyph icon, QString note, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    QString m_label;
    kit::NavGlyph m_icon;
    QString m_note;
};

} // namespace quenli::ui::panels
