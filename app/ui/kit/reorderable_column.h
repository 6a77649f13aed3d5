#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

class QLabel;
class QMouseEvent;

namespace quenli::ui::kit {

/// A vertically scrolling column of row widgets (always scrollable) that the
/// user reorders by dragging: a press on a draggable row that moves further
/// than the start distance lifts it and the others make room; near either
/// end the column scrolls. A drop reports the row's index and the slot it
/// went to, counted before its removal (dropping a row where it was reports
/// equal indexes). A release without moving is a tap; a secondary press or
/// a long press asks for the row's menu; Escape puts a lifted row back.
/// A press holds the pointer grab until its release, so a drag follows the
/// pointer wherever it goes. Rows are reached by Tab in their order and
/// tapped with Enter or Space. The caller owns the row widgets.
class ReorderableColumn final : public QScrollArea {
    Q_OBJECT
public:
    explicit ReorderableColumn(QWidget *parent = nullptr);

    /// The rows in order; widgets left out are hidden, not deleted.
    void setRows(const QList<QWidget *> &rows);
    const QList<QPointer<QWidget>> &rows() const { return m_rows; }
    /// Stands after the last row and scrolls with them.
    void setFooter(QWidget *footer);
    /// Space above the first row and below the footer.
    void setMargins(int top, int bottom);
    /// Whether a row may be lifted (all may by default).
    void setCanDrag(std::function<bool(int index)> canDrag) { m_canDrag = std::move(canDrag); }
    /// Whether a press at `pos` (in the row) may lift it: only its handle
    /// when given; a press elsewhere still taps.
    void setDragHandle(std::function<bool(QWidget *row, QPoint pos)> onHandle) { m_onHandle = std::move(onHandle); }
    /// As tall as its rows, never scrolling by itself: for a list inside a
    /// scrolling page.
    void setFitsRows(bool fits);
    bool isDragging() const { return m_dragIndex >= 0; }

signals:
    void reordered(int oldIndex, int newIndex);
    void tapped(int index);
    void contextRequested(int index, QPoint globalPos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    int indexOf(QObject *row) const;
    bool pressRow(int index, QMouseEvent *mouse);
    bool followPointer(QMouseEvent *mouse);
    /// Ends the press: a drop (or a tap) when `drop`, else the row goes back.
    void releasePress(bool drop);
    void cancelPress();
    /// Shows the row at `index` held down, or no longer.
    void showPressed(int index, bool down);
    void releaseGrab();
    void startDrag();
    void moveDrag(QPoint globalPos);
    void endDrag(bool drop);
    int slotAt(int contentY) const;
    void relayout();
    void autoScroll();

    QWidget *m_content;
    QList<QPointer<QWidget>> m_rows;
    QPointer<QWidget> m_footer;
    int m_top = 0;
    int m_bottom = 0;
    std::function<bool(int)> m_canDrag;
    std::function<bool(QWidget *, QPoint)> m_onHandle;
    bool m_fitsRows = false;
    bool m_pressOnHandle = true;

    // The press and the drag in progress.
    int m_pressIndex = -1;
    QPoint m_pressAt;
    QPoint m_pointer;
    bool m_contextShown = false;
    int m_dragIndex = -1;
    int m_slot = -1;
    int m_grabOffset = 0;
    QLabel *m_lifted = nullptr;
    QTimer m_longPress;
    QTimer m_scroller;
};

} // namespace quenli::ui::kit
