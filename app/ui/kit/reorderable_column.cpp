/*
 * Lays rows out by hand in a scrolled content widget and turns pointer and key events on them into
 * taps, menu requests and reorders. A press reaches the row's event filter, which records it and
 * gives the viewport the mouse grab; moves and the release then arrive through viewportEvent and
 * go to followPointer. Enough movement hides the row and puts a snapshot of it under the pointer,
 * while relayout keeps a gap at the current slot. The press index and the drag index are separate
 * state: a press may end without a drag, and both are cleared before the closing signal goes out,
 * so a handler may call setRows.
 */
#include "ui/kit/reorderable_column.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace quenli::ui::kit {

namespace {

// The scroll zone at either end in pixels, and the distance moved on each 16 ms tick of
// m_scroller.
constexpr int kEdge = 32;
constexpr int kScrollStep = 8;

int heightOf(const QWidget *row)
{
    // A plain widget without a layout has an invalid size hint of height -1; its minimum height
    // counts then.
    const int hint = row->sizeHint().height();
    return hint > 0 ? hint : row->minimumHeight();
}

} // namespace

ReorderableColumn::ReorderableColumn(QWidget *parent)
    : QScrollArea(parent)
    , m_content(new QWidget(this))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    setWidget(m_content);
    // Transparent over whatever the column stands on (setWidget fills it otherwise).
    m_content->setAutoFillBackground(false);
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(500);
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        // m_pressIndex stays set after the menu is asked for, so the release that follows still
        // ends the press.
        if (m_pressIndex < 0 || isDragging())
            return;
        // The menu takes the pointer from here; the release is no tap.
        m_contextShown = true;
        releaseGrab();
        emit contextRequested(m_pressIndex, m_pointer);
    });
    m_scroller.setInterval(16);
    connect(&m_scroller, &QTimer::timeout, this, &ReorderableColumn::autoScroll);
}

void ReorderableColumn::setRows(const QList<QWidget *> &rows)
{
    // A press or a drag goes on over new rows (a change arriving from
    // elsewhere) as long as its row is still among them.
    QWidget *pressed = m_pressIndex >= 0 ? m_rows.value(m_pressIndex).data() : nullptr;
    // Must run while m_rows still holds the old list, since ending a drag looks the lifted row up
    // by its old index. A row already destroyed gives null here and cancels too.
    if (m_pressIndex >= 0 && !rows.contains(pressed))
        cancelPress();
    for (const QPointer<QWidget> &row : std::as_const(m_rows)) {
        if (row && !rows.contains(row.data())) {
            row->removeEventFilter(this);
            row->hide();
        }
    }
    m_rows.clear();
    QWidget *previous = nullptr;
    for (QWidget *row : rows) {
        if (row->parentWidget() != m_content)
            row->setParent(m_content);
        row->installEventFilter(this);
        // Reached by Tab in the order shown, and chosen with Enter or Space.
        row->setFocusPolicy(Qt::TabFocus);
        if (previous)
            QWidget::setTabOrder(previous, row);
        previous = row;
        row->show();
        m_rows.append(row);
    }
    if (previous && m_footer)
        QWidget::setTabOrder(previous, m_footer);
    if (m_pressIndex >= 0) {
        // The same row may now stand at another index.
        m_pressIndex = int(rows.indexOf(pressed));
        if (isDragging()) {
            m_dragIndex = m_pressIndex;
            pressed->hide();
            // Matches no slot, so moveDrag is sure to lay the new rows out; that is why relayout
            // is skipped here.
            m_slot = -1;
            moveDrag(m_pointer);
            return;
        }
    }
    relayout();
}

void ReorderableColumn::setFooter(QWidget *footer)
{
    m_footer = footer;
    footer->setParent(m_content);
    footer->show();
    relayout();
}

void ReorderableColumn::setFitsRows(bool fits)
{
    m_fitsRows = fits;
    relayout();
}

void ReorderableColumn::setMargins(int top, int bottom)
{
    m_top = top;
    m_bottom = bottom;
    relayout();
}

int ReorderableColumn::indexOf(QObject *row) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).data() == row)
            return i;
    }
    return -1;
}

// Stacks rows and footer from the top margin down at viewport width. The lifted row takes no place
// of its own; its height is added at m_slot instead. With 40-pixel rows, row 0 lifted and slot 2,
// row 1 goes to 0 and row 2 to 80, leaving 40 to 80 open.
void ReorderableColumn::relayout()
{
    const int width = viewport()->width();
    int y = m_top;
    for (int i = 0; i < m_rows.size(); ++i) {
        QWidget *row = m_rows.at(i);
        if (!row)
            continue;
        const int h = heightOf(row);
        if (i == m_dragIndex)
            continue;
        // The lifted row's room opens where it would land.
        if (isDragging() && i == m_slot)
            y += heightOf(m_rows.at(m_dragIndex));
        row->setGeometry(0, y, width, h);
        y += h;
    }
    // A slot past the last row is met by no index in the loop, so its gap is added here, before
    // the footer.
    if (isDragging() && m_slot >= m_rows.size())
        y += heightOf(m_rows.at(m_dragIndex));
    if (m_footer) {
        const int h = heightOf(m_footer);
        m_footer->setGeometry(0, y, width, h);
        y += h;
    }
    if (m_fitsRows) {
        // Held while a row is lifted, so the page around does not jump.
        if (!isDragging())
            setFixedHeight(y + m_bottom);
        m_content->resize(width, y + m_bottom);
        return;
    }
    // At least one pixel taller than the viewport, which keeps the scroll range above zero even
    // for a few rows.
    m_content->resize(width, std::max(y + m_bottom, viewport()->height() + 1));
}

void ReorderableColumn::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

void ReorderableColumn::wheelEvent(QWheelEvent *event)
{
    // The page around scrolls instead.
    if (m_fitsRows)
        event->ignore();
    else
        QScrollArea::wheelEvent(event);
}

// Gives the index of the row the lifted one would stand before, or the row count for the end. It
// never gives m_dragIndex itself: a row over its own place yields m_dragIndex + 1. With 40-pixel
// rows, no top margin and row 0 lifted, a middle at 65 is past row 1's middle (60) but not row 2's
// (100), so the slot is 2.
int ReorderableColumn::slotAt(int contentY) const
{
    // Before the first other row whose middle, where it stood before the
    // drag, lies below the lifted row's middle.
    int y = m_top;
    for (int i = 0; i < m_rows.size(); ++i) {
        const int h = heightOf(m_rows.at(i));
        if (i != m_dragIndex && contentY < y + h / 2)
            return i;
        y += h;
    }
    return int(m_rows.size());
}

void ReorderableColumn::startDrag()
{
    m_longPress.stop();
    m_dragIndex = m_pressIndex;
    QWidget *row = m_rows.at(m_dragIndex);
    // How far below the row's top the press was; the snapshot keeps this distance to the pointer,
    // so it does not jump when lifted.
    m_grabOffset = m_pressAt.y() - row->mapToGlobal(QPoint(0, 0)).y();
    m_lifted = new QLabel(viewport());
    m_lifted->setObjectName(QStringLiteral("reorderableColumn.lifted"));
    m_lifted->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The snapshot is taken before the row is hidden.
    m_lifted->setPixmap(row->grab());
    m_lifted->resize(row->size());
    auto *shadow = new QGraphicsDropShadowEffect(m_lifted);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 90));
    m_lifted->setGraphicsEffect(shadow);
    m_lifted->show();
    row->hide();
    // The slot of the row's own place. The current layout already has the gap there, so moveDrag
    // lays out again only if the pointer has reached another slot.
    m_slot = m_dragIndex + 1;
    m_scroller.start();
    // Escape, wherever the keyboard focus is, puts the row back.
    qApp->installEventFilter(this);
    moveDrag(m_pointer);
}

void ReorderableColumn::moveDrag(QPoint globalPos)
{
    // The snapshot lives in the viewport and the slots in the content, which differ by the scroll
    // offset, so the pointer is mapped into both.
    const QPoint inViewport = viewport()->mapFromGlobal(globalPos);
    m_lifted->move(0, inViewport.y() - m_grabOffset);
    const int liftedMiddle = m_content->mapFromGlobal(globalPos).y() - m_grabOffset + m_lifted->height() / 2;
    const int slot = slotAt(liftedMiddle);
    if (slot != m_slot) {
        m_slot = slot;
        relayout();
    }
}

void ReorderableColumn::endDrag(bool drop)
{
    qApp->removeEventFilter(this);
    m_scroller.stop();
    const int from = m_dragIndex;
    // Slots are the original indexes of the row they stand before.
    const int to = m_slot;
    // Uses value, not at, so an index out of range gives null.
    if (QWidget *row = m_rows.value(from))
        row->show();
    delete m_lifted;
    m_lifted = nullptr;
    // Reset before relayout, which then gives the row its own place again and, when fitting rows,
    // may change the height.
    m_dragIndex = -1;
    m_slot = -1;
    relayout();
    if (!drop)
        return;
    // Slot from + 1 is the row's own place and is reported as no move. Otherwise the slot counts
    // the row as still present: moving row 0 of three between the other two reports 0 and 2,
    // though it ends at index 1.
    emit reordered(from, to == from + 1 ? from : to);
}

void ReorderableColumn::autoScroll()
{
    if (!isDragging())
        return;
    const int y = viewport()->mapFromGlobal(m_pointer).y();
    QScrollBar *bar = verticalScrollBar();
    int step = 0;
    // In a viewport 400 pixels high, a pointer above 32 scrolls up and one below 368 scrolls down;
    // positions outside the viewport count too.
    if (y < kEdge)
        step = -kScrollStep;
    else if (y > viewport()->height() - kEdge)
        step = kScrollStep;
    if (step == 0)
        return;
    const int before = bar->value();
    bar->setValue(before + step);
    // The rows moved under a still pointer, so the slot must be found again without a mouse event.
    if (bar->value() != before)
        moveDrag(m_pointer);
}

bool ReorderableColumn::eventFilter(QObject *watched, QEvent *event)
{
    // Tested before the row lookup, because during a drag this filter sits on the application and
    // the key may be meant for any widget.
    if (isDragging() && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        cancelPress();
        return true;
    }
    const int index = indexOf(watched);
    if (index < 0)
        return QScrollArea::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return pressRow(index, static_cast<QMouseEvent *>(event));
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // Only without the grab (events sent to the row itself).
        return m_pressIndex >= 0 && followPointer(static_cast<QMouseEvent *>(event));
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() != Qt::NoModifier
            || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter && key->key() != Qt::Key_Space))
            return false;
        emit tapped(index);
        return true;
    }
    case QEvent::FocusIn:
        // Tabbing to a row outside the view scrolls it in.
        ensureWidgetVisible(m_rows.at(index), 0, 0);
        return false;
    default:
        return QScrollArea::eventFilter(watched, event);
    }
}

bool ReorderableColumn::viewportEvent(QEvent *event)
{
    // While a row is pressed the viewport holds the pointer grab: every
    // move and the release come here, wherever the pointer is and whether
    // or not the pressed row is still shown.
    if (m_pressIndex >= 0) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            return followPointer(static_cast<QMouseEvent *>(event));
        case QEvent::MouseButtonPress:
            // A further button pressed during the grab is swallowed, so it cannot start a second
            // press.
            return true;
        default:
            break;
        }
    }
    return QScrollArea::viewportEvent(event);
}

bool ReorderableColumn::pressRow(int index, QMouseEvent *mouse)
{
    const QPoint global = mouse->globalPosition().toPoint();
    if (mouse->button() == Qt::RightButton) {
        emit contextRequested(index, global);
        return true;
    }
    if (mouse->button() != Qt::LeftButton)
        return false;
    m_pressIndex = index;
    // Without a handle test the whole row counts as its handle. The answer is kept, as the pointer
    // may have left the handle by the time the drag starts.
    m_pressOnHandle = !m_onHandle || m_onHandle(m_rows.at(index), mouse->position().toPoint());
    m_pressAt = global;
    m_pointer = global;
    m_contextShown = false;
    m_longPress.start();
    // Qt lets only a visible widget grab the mouse; without the grab, moves and the release still
    // arrive through the row's filter.
    if (viewport()->isVisible())
        viewport()->grabMouse();
    return true;
}

bool ReorderableColumn::followPointer(QMouseEvent *mouse)
{
    m_pointer = mouse->globalPosition().toPoint();
    if (mouse->type() == QEvent::MouseButtonRelease) {
        if (mouse->button() != Qt::LeftButton)
            return true;
        releasePress(true);
        return true;
    }
    if (!(mouse->buttons() & Qt::LeftButton)) {
        // The release went elsewhere: the hand is already open.
        releasePress(true);
        return true;
    }
    if (isDragging()) {
        moveDrag(m_pointer);
        return true;
    }
    // Distance is across plus down: with a start distance of 10, a move of 6 and 4 is enough. It
    // also stops the long press when the row may not be lifted.
    if ((m_pointer - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        m_longPress.stop();
        if (!m_contextShown && m_pressOnHandle && (!m_canDrag || m_canDrag(m_pressIndex)))
            startDrag();
    }
    return true;
}

void ReorderableColumn::releasePress(bool drop)
{
    // Cleared first, so that a handler of the signals below finds no press in progress. isDragging
    // still holds, as it reads m_dragIndex.
    const int pressed = std::exchange(m_pressIndex, -1);
    m_longPress.stop();
    releaseGrab();
    if (pressed < 0)
        return;
    if (isDragging())
        endDrag(drop);
    else if (drop && !m_contextShown && (m_pointer - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        emit tapped(pressed);
}

void ReorderableColumn::cancelPress()
{
    m_contextShown = true;
    releasePress(false);
}

void ReorderableColumn::releaseGrab()
{
    // The grab may already be gone or belong to another widget, which must keep it.
    if (QWidget::mouseGrabber() == viewport())
        viewport()->releaseMouse();
}

} // namespace quenli::ui::kit
