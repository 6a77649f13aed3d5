/*
 * Lays out, scrolls and paints message rows from a table of row heights, where a height is first
 * guessed and later measured. Model changes, a new width and scrolling lead into the same loop:
 * relayOut sets the scroll range and restores the reading place, then measureShown replaces
 * guesses near the viewport, until nothing changes or the rounds run out. The place is
 * m_fromBottom plus an anchor row and its offset; m_anchoring keeps the scroll bar's signals from
 * overwriting it while it is being restored. Mouse input is resolved against the hit targets in
 * the layout the delegate gives for a row.
 */
#include "ui/messages/message_list_view.h"

#include "config/theme_manager.h"
#include "ui/kit/text_styles.h"
#include "ui/messages/message_delegate.h"
#include "ui/messages/message_list_accessible.h"
#include "ui/messages/message_list_model.h"
#include "ui/messages/row_layout.h"
#include "ui/messages/steady_scroll_bar.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

namespace quenli::ui::messages {

namespace {

// A scroll that follows another by less than this continues it.
constexpr qint64 kScrollSessionGapMs = 200;
// Rows measured beyond the viewport's edges.
constexpr int kMeasureMargin = 200;
// Counted in rows, unlike the pixel margin above: measuring starts this many rows before the first
// one shown.
constexpr int kMeasuredAbove = 3;
// Bounds the loop, since each round can bring unmeasured rows into view; rows still guessed after
// the last round wait for the next scroll or layout.
constexpr int kMeasureRounds = 4;

// The loading row has no message and an empty own id matches nobody, so both count as not own.
bool isOwn(const MessageListModel *model, int row)
{
    const auto message = model->rowAt(row);
    return message && !model->ownId().isEmpty() && message->authorId == model->ownId();
}

} // namespace

// The controller takes its actions from m_actions, not from the parameter, which has been moved
// from by then; m_actions must stay declared before m_rows for this.
MessageListView::MessageListView(config::ThemeManager &theme, MessageListActions actions, QWidget *parent)
    : QAbstractItemView(parent)
    , m_theme(theme)
    , m_actions(std::move(actions))
    , m_delegate(new MessageDelegate(theme, this))
    , m_rows(new RowController(*this, theme, m_actions.rows))
{
    setObjectName(QStringLiteral("messages.list"));
    // Replaced before the connections below: the scroll area deletes the bar it had, and
    // connections made to that one would go with it.
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
    installMessageListAccessibility();
    setItemDelegate(m_delegate);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAutoScroll(false);
    // The composer keeps the keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Hover and the hand cursor follow moves made with no button held, which arrive only with
    // tracking on.
    setMouseTracking(true);
    // The rows paint the page's background themselves, so a scroll moves
    // what is shown and paints only what comes into view.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &MessageListView::onValueChanged);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &MessageListView::onRangeChanged);
    // Taking hold of the slider begins a new scroll, even within the session gap of the last one.
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { m_dragDistance = 0; });
    connect(&m_theme, &config::ThemeManager::themeChanged, viewport(), qOverload<>(&QWidget::update));
    m_pageLanded.setSingleShot(true);
    // Zero fires once control is back in the event loop, and a restart while it is pending folds
    // several insertions into one check.
    m_pageLanded.setInterval(0);
    connect(&m_pageLanded, &QTimer::timeout, this, &MessageListView::loadMoreNearTop);
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(RowController::kLongPressMs);
    // The pressed row is held by message id, so rows inserted during the press do not change which
    // message the menu is for.
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        if (!m_pressedRow.isEmpty())
            m_rows->openMenu(m_pressedRow, viewport()->mapToGlobal(m_pressAt));
        m_pressedRow.clear();
    });
}

void MessageListView::setMessageModel(MessageListModel *model)
{
    m_model = model;
    setModel(model);
    m_delegate->setModel(model);
    m_fromBottom = 0;
    // Matches no viewport width, so the layout below guesses every row even when the new model has
    // as many rows as the old one.
    m_heightsWidth = -1;
    if (!model)
        return;
    // The base class connects its own slots for insertions, changes and resets, but offers no
    // virtual for rows already gone, so this signal is connected here.
    connect(model, &QAbstractItemModel::rowsRemoved, this, &MessageListView::onRowsRemoved);
    // Rows that go take their edit fields with them.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int first, int last) {
        // The ids can be read only while the rows still exist, hence the signal sent before the
        // removal.
        for (int row = first; row <= last; ++row)
            m_rows->stopEditing(m_model->index(row).data(MessageListModel::IdRole).toString());
    });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        for (int row = 0; row < m_model->rowCount(); ++row)
            m_rows->stopEditing(m_model->index(row).data(MessageListModel::IdRole).toString());
    });
    doItemsLayout();
}

void MessageListView::scrollToNewest()
{
    // With the distance at 0, keepPlace follows the maximum if measuring the rows at the foot
    // makes the range grow.
    m_fromBottom = 0;
    m_anchor = QPersistentModelIndex();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

int MessageListView::slack() const
{
    return std::max(0, viewport()->height() - m_heights.total());
}

// Subtracting this from a place among the rows gives its viewport y. With a 600 px viewport and
// rows totalling 450 px, the slack is 150 and the scroll value 0, so the offset is -150 and row 0
// starts at y 150.
int MessageListView::verticalOffset() const
{
    // Negative while the rows are shorter than the viewport: they sit at its foot.
    return verticalScrollBar()->value() - slack();
}

QRect MessageListView::rowRect(int row) const
{
    if (row < 0 || row >= m_heights.count())
        return {};
    return { 0, m_heights.top(row) - verticalOffset(), viewport()->width(), m_heights.height(row) };
}

QRect MessageListView::visualRect(const QModelIndex &index) const
{
    layOutPending();
    return index.isValid() ? rowRect(index.row()) : QRect();
}

QModelIndex MessageListView::indexAt(const QPoint &point) const
{
    layOutPending();
    return rowIndexAt(point);
}

void MessageListView::layOutPending() const
{
    // A change waiting for its layout is laid out before anyone asks where a
    // row is, unless the question comes from within keeping the place.
    if (!m_anchoring)
        const_cast<MessageListView *>(this)->executeDelayedItemsLayout();
}

QModelIndex MessageListView::rowIndexAt(QPoint point) const
{
    // The sum is negative in the empty band above rows that do not fill the viewport, where no row
    // is hit.
    if (!m_model || point.x() < 0 || point.x() >= viewport()->width() || point.y() + verticalOffset() < 0)
        return {};
    const int row = m_heights.rowAt(point.y() + verticalOffset());
    if (row < 0 || row >= m_heights.count() || row >= m_model->rowCount())
        return {};
    return m_model->index(row);
}

void MessageListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.row() >= m_heights.count())
        return;
    const int top = m_heights.top(index.row());
    const int height = m_heights.height(index.row());
    const int shown = viewport()->height();
    const int value = verticalScrollBar()->value();
    switch (hint) {
    case PositionAtTop:
        verticalScrollBar()->setValue(top);
        break;
    case PositionAtBottom:
        verticalScrollBar()->setValue(top + height - shown);
        break;
    case PositionAtCenter:
        verticalScrollBar()->setValue(top + (height - shown) / 2);
        break;
    // Scrolls no further than needed: with 600 px shown from 200, a row at 1000 of height 80 ends
    // at 1080, past 800, so the value becomes 480. For a row of height 900 the smaller value is
    // its top, so its beginning shows and not its end.
    case EnsureVisible:
        if (top < value)
            verticalScrollBar()->setValue(top);
        else if (top + height > value + shown)
            verticalScrollBar()->setValue(std::min(top, top + height - shown));
        break;
    }
}

// Only the heights are renewed: the scroll range still fits the old ones until relayOut runs.
void MessageListView::guessAll()
{
    std::vector<int> heights;
    const int count = m_model ? m_model->rowCount() : 0;
    heights.reserve(std::size_t(count));
    for (int row = 0; row < count; ++row)
        heights.push_back(m_delegate->guessedHeight(m_model->index(row)));
    m_heights.assign(std::move(heights));
    m_heightsWidth = viewport()->width();
    viewport()->update();
}

void MessageListView::repaintFrom(int row)
{
    if (row >= m_heights.count())
        return;
    const int offset = verticalOffset();
    const int width = viewport()->width();
    // An anchor offset of -40 means the row being read has its first 40 px above the viewport's
    // edge; nothing above it shows then, and no repaint is asked for.
    if (m_fromBottom > 0 && m_anchor.isValid() && row < m_anchor.row()) {
        // Above the row being read, which stays where it is on screen: only
        // what shows above it moves.
        if (m_anchorOffset > 0)
            viewport()->update(QRect(0, 0, width, m_anchorOffset));
        return;
    }
    const int top = std::max(0, m_heights.top(row) - offset);
    if (top < viewport()->height())
        viewport()->update(QRect(0, top, width, viewport()->height() - top));
}

void MessageListView::doItemsLayout()
{
    // The row count is checked as well as the width because both must match before heights can be
    // reused by row number.
    if (m_heightsWidth != viewport()->width() || m_heights.count() != (m_model ? m_model->rowCount() : 0))
        guessAll();
    relayOut();
    layOutMeasured();
}

void MessageListView::reset()
{
    QAbstractItemView::reset();
    // m_fromBottom is left as it is: without an anchor, keepPlace goes by that distance from the
    // bottom.
    m_anchor = QPersistentModelIndex();
    // Below zero also makes rowsInserted and onRowsRemoved leave the emptied heights alone until
    // the scheduled layout has guessed them all.
    m_heightsWidth = -1;
    m_heights.clear();
    scheduleDelayedItemsLayout();
}

void MessageListView::relayOut()
{
    const int maximum = std::max(0, m_heights.total() - viewport()->height());
    // An unchanged maximum emits no rangeChanged, yet rows may have moved: if one above the anchor
    // grew by 30 px and one below shrank by 30, the scroll value still has to move by 30. A
    // different maximum reaches keepPlace through updateGeometries.
    if (maximum == verticalScrollBar()->maximum())
        keepPlace(maximum);
    updateGeometries();
    // Rows at the foot of a viewport they do not fill all move when one comes or goes.
    if (const int now = slack(); now != m_paintedSlack) {
        m_paintedSlack = now;
        viewport()->update();
    }
}

void MessageListView::updateGeometries()
{
    verticalScrollBar()->setPageStep(viewport()->height());
    // A new range keeps the place through onRangeChanged.
    verticalScrollBar()->setRange(0, std::max(0, m_heights.total() - viewport()->height()));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
    m_rows->reposition();
}

void MessageListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    if (!parent.isValid() && m_heightsWidth >= 0) {
        std::vector<int> heights;
        heights.reserve(std::size_t(end) - std::size_t(start) + 1);
        for (int row = start; row <= end; ++row)
            heights.push_back(m_delegate->guessedHeight(m_model->index(row)));
        // The heights must count the new rows before the checks below, where an `end` equal to the
        // last height means the insertion reached the bottom.
        m_heights.insert(start, heights);
        // The user's own new message is brought into view wherever the reader was.
        if (m_fromBottom > 0 && end == m_heights.count() - 1 && isOwn(m_model, end)) {
            m_fromBottom = 0;
            m_anchor = QPersistentModelIndex();
            viewport()->update();
        }
        // Following the newest, rows that land at the end show at once: measured
        // now, the list scrolls once by their real height instead of by a guess
        // and then by the difference.
        if (m_fromBottom == 0 && end == m_heights.count() - 1) {
            // Measured from the newest up: with a 600 px viewport this stops once the rows pass
            // 800 px, and the older rows of a large batch keep their guess.
            const int reach = viewport()->height() + kMeasureMargin;
            int measured = 0;
            for (int row = end; row >= start && measured <= reach; --row) {
                const int height = m_delegate->measuredHeight(m_model->index(row));
                m_heights.setHeight(row, height, true);
                measured += height;
            }
        }
        // The persistent anchor has already shifted with the insertion: 50 rows put in at the
        // front move an anchor from row 3 to row 53, so `start` counts as above it.
        repaintFrom(start);
        relayOut();
        layOutMeasured();
        // Rows above the first shown: a page landed (or the loading row came).
        if (end < m_heights.count() - 1)
            m_pageLanded.start();
    }
    QAbstractItemView::rowsInserted(parent, start, end);
}

void MessageListView::onRowsRemoved(const QModelIndex &parent, int first, int last)
{
    // The heights still hold the rows the model has just dropped, so `last` is checked against
    // them and not against the model.
    if (parent.isValid() || m_heightsWidth < 0 || last >= m_heights.count())
        return;
    m_heights.remove(first, last - first + 1);
    repaintFrom(first);
    relayOut();
    layOutMeasured();
}

void MessageListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    for (int row = topLeft.row(); row <= bottomRight.row() && row < m_heights.count(); ++row) {
        m_heights.setStale(row);
        // visualRect would first run a layout already waiting, in the middle of this loop; rowRect
        // uses the heights as they stand.
        viewport()->update(rowRect(row));
    }
    scheduleDelayedItemsLayout();
}

void MessageListView::resizeEvent(QResizeEvent *event)
{
    QAbstractItemView::resizeEvent(event);
    // A change of height alone needs no new row heights: the base class has already called
    // updateGeometries, and the new range keeps the place.
    if (m_heightsWidth >= 0 && m_heightsWidth != viewport()->width())
        doItemsLayout();
}

void MessageListView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    // The viewport is marked opaque, so Qt clears nothing beforehand: whatever the rows do not
    // cover has to be filled with this colour.
    const QColor page = m_theme.current().pageBackground;
    if (!m_model) {
        painter.fillRect(area, page);
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int offset = verticalOffset();
    // The two counts can differ between a model change and its layout; the smaller one keeps both
    // look-ups in range.
    const int count = std::min(m_heights.count(), m_model->rowCount());
    // Rows paint their whole rect, so only the page above and below them is filled here.
    int bottom = area.top();
    // Which rows are in view now, for what a row asks again when it comes back into view.
    const int firstShown = std::max(0, m_heights.rowAt(std::max(0, offset)));
    const int lastShown = std::min(count - 1, m_heights.rowAt(std::max(0, offset + viewport()->height() - 1)));
    m_model->noteShown(firstShown, lastShown);
    for (int row = std::max(0, m_heights.rowAt(area.top() + offset)); row < count; ++row) {
        const int top = m_heights.top(row) - offset;
        if (top > area.bottom())
            break;
        option.rect = QRect(0, top, viewport()->width(), m_heights.height(row));
        if (top > bottom)
            painter.fillRect(QRect(area.left(), bottom, area.width(), top - bottom), page);
        bottom = std::max(bottom, option.rect.bottom() + 1);
        // The area is the bounding box of all that needs painting. A strip uncovered at the foot
        // and a hovered row near the top span rows in between that need none.
        if (!event->region().intersects(option.rect))
            continue;
        m_delegate->paint(&painter, option, m_model->index(row));
    }
    // QRect::bottom() is the last row of pixels inside, hence the added 1: for an area of y 0 to
    // 599 and rows ending before 550, the fill is 50 px high.
    if (bottom <= area.bottom())
        painter.fillRect(QRect(area.left(), bottom, area.width(), area.bottom() + 1 - bottom), page);
}

void MessageListView::layOutMeasured()
{
    // Each round measures what the one before brought into view.
    for (int round = 0; round < kMeasureRounds && measureShown(); ++round)
        relayOut();
}

bool MessageListView::measureShown()
{
    const int count = m_model ? std::min(m_heights.count(), m_model->rowCount()) : 0;
    if (count == 0)
        return false;
    const int offset = verticalOffset();
    const int bottom = offset + viewport()->height() + kMeasureMargin;
    // A few rows above as well, so a small scroll up shows measured rows.
    int row = std::max(0, std::min(m_heights.rowAt(offset + 1), count - 1) - kMeasuredAbove);
    bool changed = false;
    // `top` moves on by the measured heights while `bottom` stays as first taken, so rows shorter
    // than their guess let further ones be measured in the same round.
    for (int top = m_heights.top(row); row < count && top <= bottom; ++row) {
        if (!m_heights.isExact(row)) {
            const int measured = m_delegate->measuredHeight(m_model->index(row));
            if (measured != m_heights.height(row)) {
                repaintFrom(row);
                changed = true;
            }
            // Set even when the guess was right, so that the row counts as exact and is not
            // measured again.
            m_heights.setHeight(row, measured, true);
        }
        top += m_heights.height(row);
    }
    return changed;
}

void MessageListView::onRangeChanged(int, int maximum)
{
    keepPlace(maximum);
}

void MessageListView::keepPlace(int maximum)
{
    // Nested through the scroll bar's signals: the outer call ends it.
    const bool outer = !std::exchange(m_anchoring, true);
    // With the anchor's top at 5000 and its offset -40, the scroll value is 5040. A page of 2000
    // px landing above moves the top to 7000 and the wanted value to 7040, so the row shows at the
    // same y.
    if (m_fromBottom > 0 && m_anchor.isValid() && m_anchor.row() < m_heights.count()) {
        // Scrolled up: the row being read stays where it is, whatever came above or below.
        const int wanted = m_heights.top(m_anchor.row()) - m_anchorOffset;
        // A value within the range leaves the anchor's pixels where they are, so scrollContentsBy
        // must not shift them. Outside it the bar clamps the value and the rows do move, which
        // needs the full repaint.
        m_keepScreen = wanted >= 0 && wanted <= maximum;
        if (!m_keepScreen && wanted != verticalScrollBar()->value())
            viewport()->update();
        verticalScrollBar()->setValue(wanted);
        m_keepScreen = false;
        // The distance follows the anchor: 300 px of new rows below raise it from 500 to 800.
        m_fromBottom = std::max(0, maximum - verticalScrollBar()->value());
    } else {
        // This is the maximum itself while following the newest. It also serves when the anchor
        // row was removed or the model was reset, keeping the distance from the bottom instead.
        verticalScrollBar()->setValue(std::max(0, maximum - m_fromBottom));
    }
    if (outer)
        m_anchoring = false;
    // Moves made to keep the place are not the user's scrolling; the next scroll is reckoned from
    // here.
    m_lastValue = verticalScrollBar()->value();
}

void MessageListView::rememberAnchor()
{
    // indexAt could run a waiting layout, which would restore the place from the old anchor and
    // take back the scroll just made.
    const QModelIndex top = rowIndexAt(QPoint(1, 1));
    m_anchor = top;
    m_anchorOffset = top.isValid() ? m_heights.top(top.row()) - verticalOffset() : 0;
}

void MessageListView::onValueChanged(int value)
{
    const int previous = std::exchange(m_lastValue, value);
    // Set when keepPlace moved the bar: an anchor taken now could replace the row being read by
    // another one.
    if (m_anchoring)
        return;
    m_fromBottom = verticalScrollBar()->maximum() - value;
    // Taken before measuring, because new heights above the viewport make keepPlace run, and it
    // needs the place just scrolled to.
    rememberAnchor();
    layOutMeasured();
    // Narrow windows: scrolling towards older messages puts the keyboard away.
    if (!m_sinceScroll.isValid() || m_sinceScroll.elapsed() > kScrollSessionGapMs)
        m_dragDistance = 0;
    m_sinceScroll.start();
    if (value < previous) {
        // Within one session the steps add up: 60 px and then 50 px make 110, which passes the
        // limit of 100. Scrolling down adds nothing but does not reset the sum.
        m_dragDistance += previous - value;
        if (m_dragDistance > kFocusDropDistance && window()->width() <= kNarrowWidth) {
            if (QWidget *focused = QApplication::focusWidget())
                focused->clearFocus();
        }
    }
    loadMoreNearTop();
}

// Reached from scrolling, the wheel and landed pages alike, so canLoadMore is what holds back a
// second request while one is on its way.
void MessageListView::loadMoreNearTop()
{
    if (verticalScrollBar()->value() <= kPagingDistance && m_actions.canLoadMore && m_actions.loadMore
        && m_actions.canLoadMore())
        m_actions.loadMore();
}

void MessageListView::wheelEvent(QWheelEvent *event)
{
    // Noted before the base class scrolls, since scrollContentsBy looks up the row under this
    // point.
    m_pointer = event->position().toPoint();
    QAbstractItemView::wheelEvent(event);
    // At the very top the scroll value cannot change and onValueChanged is not called, so the
    // wheel asks by itself.
    if (event->angleDelta().y() > 0 || event->pixelDelta().y() > 0)
        loadMoreNearTop();
}

std::optional<HitTarget> MessageListView::targetAt(QPoint point, QModelIndex *found) const
{
    const QModelIndex index = indexAt(point);
    // Filled in even when no target is hit, because hovering needs only the row.
    if (found)
        *found = index;
    if (!index.isValid())
        return std::nullopt;
    const auto layout = m_delegate->layoutFor(index);
    if (!layout)
        return std::nullopt;
    const HitTarget *target = layout->targetAt(QPointF(point - visualRect(index).topLeft()));
    // Copied out, since the pointer leads into a layout that may not outlive this call.
    return target ? std::optional<HitTarget>(*target) : std::nullopt;
}

bool MessageListView::loadedImage(const QModelIndex &index, int attachment) const
{
    const auto layout = m_delegate->layoutFor(index);
    return layout && attachment >= 0 && attachment < layout->attachments.size()
        && layout->attachments.at(attachment).shown.state == AttachmentShown::State::Image;
}

void MessageListView::setHovered(const QModelIndex &index)
{
    if (QModelIndex(m_hovered) == index)
        return;
    const QModelIndex previous = m_hovered;
    m_hovered = index;
    m_delegate->setHoveredRow(index.isValid() ? index.data(MessageListModel::IdRole).toString() : QString());
    m_rows->setHovered(index.isValid() ? index.data(MessageListModel::IdRole).toString() : QString());
    if (previous.isValid())
        viewport()->update(visualRect(previous));
    if (index.isValid())
        viewport()->update(visualRect(index));
}

void MessageListView::mousePressEvent(QMouseEvent *event)
{
    QAbstractItemView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    const QString id = index.isValid() ? index.data(MessageListModel::IdRole).toString() : QString();
    if (event->button() == Qt::RightButton) {
        if (!id.isEmpty())
            m_rows->openMenu(id, event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton && !id.isEmpty()) {
        m_pressedRow = id;
        m_pressAt = event->position().toPoint();
        m_longPress.start();
    }
}

void MessageListView::mouseMoveEvent(QMouseEvent *event)
{
    // A press that wanders further than Qt's drag distance no longer counts as held still.
    if (m_longPress.isActive()
        && (event->position().toPoint() - m_pressAt).manhattanLength() > QApplication::startDragDistance())
        m_longPress.stop();
    m_pointer = event->position().toPoint();
    QModelIndex index;
    const std::optional<HitTarget> target = targetAt(*m_pointer, &index);
    setHovered(index);
    // An attachment counts only once its image is loaded, matching the release handler, which
    // opens nothing else.
    const bool clickable = target
        && (target->kind == HitTarget::Kind::Link || target->kind == HitTarget::Kind::Mention
            || target->kind == HitTarget::Kind::Author || target->kind == HitTarget::Kind::InviteJoin
            || target->kind == HitTarget::Kind::Chip
            || (target->kind == HitTarget::Kind::Attachment && loadedImage(index, target->payload.toInt())));
    viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractItemView::mouseMoveEvent(event);
}

void MessageListView::mouseReleaseEvent(QMouseEvent *event)
{
    QAbstractItemView::mouseReleaseEvent(event);
    m_longPress.stop();
    if (event->button() != Qt::LeftButton)
        return;
    QModelIndex index;
    const std::optional<HitTarget> target = targetAt(event->position().toPoint(), &index);
    if (!target)
        return;
    switch (target->kind) {
    case HitTarget::Kind::Link:
        if (m_actions.openLink)
            m_actions.openLink(target->payload);
        break;
    case HitTarget::Kind::Mention:
    case HitTarget::Kind::Author:
        if (m_actions.showProfile)
            m_actions.showProfile(target->payload);
        break;
    case HitTarget::Kind::Chip:
        m_rows->toggleReaction(index.data(MessageListModel::IdRole).toString(), target->payload);
        break;
    case HitTarget::Kind::InviteJoin:
        if (m_model)
            m_model->joinInvite(index.row(), target->payload);
        break;
    case HitTarget::Kind::Attachment: {
        // Only an image that shows opens; a placeholder or a failed one does nothing.
        const int attachment = target->payload.toInt();
        if (m_actions.openImage && loadedImage(index, attachment))
            m_actions.openImage(index.data(MessageListModel::IdRole).toString(), attachment);
        break;
    }
    }
}

void MessageListView::scrollContentsBy(int dx, int dy)
{
    // What was shown moves and only what it uncovers is painted; when the
    // place kept moved the rows as much as the scroll, nothing moves.
    if (!m_keepScreen)
        viewport()->scroll(dx, dy);
    // The rows moved under a resting pointer: the hover goes to the row now under it.
    if (m_pointer && dy != 0)
        setHovered(indexAt(*m_pointer));
    m_rows->reposition();
}

void MessageListView::leaveEvent(QEvent *event)
{
    m_pointer.reset();
    setHovered({});
    QAbstractItemView::leaveEvent(event);
}

bool MessageListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const std::optional<HitTarget> target = targetAt(help->pos());
        if (target && !target->tooltip.isEmpty())
            QToolTip::showText(help->globalPos(), kit::plainToolTip(target->tooltip), viewport());
        else
            QToolTip::hideText();
        // Handled here, so the base class does not go on to ask the delegate for a tooltip.
        return true;
    }
    // The pointer can leave the viewport for the scroll bar without leaving the view, which
    // leaveEvent would not notice.
    if (event->type() == QEvent::Leave) {
        m_pointer.reset();
        setHovered({});
    }
    return QAbstractItemView::viewportEvent(event);
}

std::optional<QPoint> MessageListView::targetPoint(int row, int kind, const QString &payload) const
{
    if (!m_model)
        return std::nullopt;
    const QModelIndex index = m_model->index(row);
    const auto layout = m_delegate->layoutFor(index);
    if (!layout)
        return std::nullopt;
    // Target rectangles are relative to their row, so the row's own corner is added; for a row
    // scrolled out of view the point lies outside the viewport.
    for (const HitTarget &target : layout->targets) {
        if (int(target.kind) == kind && target.payload == payload)
            return visualRect(index).topLeft() + target.rect.center().toPoint();
    }
    return std::nullopt;
}

} // namespace quenli::ui::messages
