/*
 * Makes a small label styled by its own sheet, with the text shown literally even if it looks like
 * markup.
 */
#include "ui/kit/chip_label.h"

#include <QLabel>

namespace quenli::ui::kit {

QLabel *chipLabel(const QString &text, const QColor &ink, const QColor &fill, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(10);
    label->setFont(f);
    // HexArgb keeps the alpha of both colours, which the default name() would drop.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 4px; padding: 1px 5px; }")
                             .arg(ink.name(QColor::HexArgb), fill.name(QColor::HexArgb)));
    return label;
}

} // namespace quenli::ui::kit
