#pragma once

#include <QColor>
#include <QString>

class QVBoxLayout;

namespace quenli::ui::panels::detail {

/// A colour as a style sheet takes it.
QString cssColor(const QColor &color);
/// Deletes the rows of `layout` and their widgets.
void clearLayout(QVBoxLayout *layout);

} // namespace quenli::ui::panels::detail
