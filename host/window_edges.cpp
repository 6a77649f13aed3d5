/*
 * Maps a pointer position to the edges it grabs, then those edges to a cursor and to a dragged
 * rectangle. No state is kept: resizedGeometry works from the starting rectangle, so its delta is
 * the whole movement since then, not the last step.
 */
#include "window_edges.h"

#include <algorithm>

namespace quenli::host {

Qt::Edges edgesAt(QSize size, QPoint position, int border)
{
    Qt::Edges edges;
    if (!QRect(QPoint(0, 0), size).contains(position))
        return edges;
    // With width 100 and border 6, x from 0 to 5 is left and 94 to 99 is right. Where the two
    // strips overlap, left wins.
    if (position.x() < border)
        edges |= Qt::LeftEdge;
    else if (position.x() >= size.width() - border)
        edges |= Qt::RightEdge;
    if (position.y() < border)
        edges |= Qt::TopEdge;
    else if (position.y() >= size.height() - border)
        edges |= Qt::BottomEdge;
    return edges;
}

Qt::CursorShape cursorFor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool falling = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (horizontal)
        return Qt::SizeHorCursor;
    if (vertical)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

QRect resizedGeometry(QRect start, Qt::Edges edges, QPoint delta, QSize minimum)
{
    QRect next = start;
    // QRect's right is left + width - 1, hence the + 1. From left 100, right 299 and minimum width
    // 150, a delta of 80 stops at 150 instead of 180.
    if (edges & Qt::LeftEdge)
        next.setLeft(std::min(start.left() + delta.x(), start.right() + 1 - minimum.width()));
    if (edges & Qt::RightEdge)
        next.setRight(std::max(start.right() + delta.x(), start.left() + minimum.width() - 1));
    if (edges & Qt::TopEdge)
        next.setTop(std::min(start.top() + delta.y(), start.bottom() + 1 - minimum.height()));
    if (edges & Qt::BottomEdge)
        next.setBottom(std::max(start.bottom() + delta.y(), start.top() + minimum.height() - 1));
    return next;
}

} // namespace quenli::host
