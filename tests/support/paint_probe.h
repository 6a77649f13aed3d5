#pragma once

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>

namespace quenli::testing {

/// A plain widget that keeps what it was asked to repaint: put under
/// something to see whether a change there reaches the widgets below.
class PaintProbe final : public QWidget {
public:
    using QWidget::QWidget;

    QRegion painted;
    int paints = 0;
    void forget()
    {
        painted = {};
        paints = 0;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        painted += event->region();
        ++paints;
        QPainter(this).fillRect(event->rect(), Qt::darkCyan);
    }
};

} // namespace quenli::testing
