#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace quenli::ui::messages {

/// The small progress ring of a part still loading.
void paintRing(QPainter &p, QPointF centre, double radius, const QColor &colour);
/// Two broken chain links: what stands for an invite that cannot be found.
void paintBrokenLink(QPainter &p, const QRectF &at, const QColor &colour);

} // namespace quenli::ui::messages
