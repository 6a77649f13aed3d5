#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace quenli::testing {

/// Drags `row` by `dy` pixels in ten steps, pressing at `start` (its own
/// coordinates). The moves carry the held button, as a real drag's do.
inline void dragBy(QWidget *row, int dy, QPoint start = QPoint(40, 10))
{
    QTest::mousePress(row, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 10; ++step) {
        const QPoint at = start + QPoint(0, dy * step / 10);
        QMouseEvent move(QEvent::MouseMove, at, row->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(row, &move);
    }
    QTest::mouseRelease(row, Qt::LeftButton, {}, start + QPoint(0, dy));
}

} // namespace quenli::testing
