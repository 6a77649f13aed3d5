#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace quenli::ui::kit {

/// A small plain-text tag in a 10-pixel font on a rounded fill ("v1.2",
/// a category, "disabled").
QLabel *chipLabel(const QString &text, const QColor &ink, const QColor &fill, QWidget *parent = nullptr);

} // namespace quenli::ui::kit
