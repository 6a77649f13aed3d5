#include "ui/messages/message_list_view.h"

#include "ui/kit/text_styles.h"
#include "ui/messages/message_delegate.h"
#include "ui/messages/message_list_model.h"
#include "ui/messages/row_layout.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>

namespace quenli::ui::messages {

namespace {

// A scroll that follows another by less than this continues it.
constexpr qint64 kScrollSessionGapMs = 200;
// Rows measured beyond the viewport's edges.
constexpr int kMeasureMargin = 200;
constexpr int kMeasuredAbove = 3;
constexpr int kMeasureRounds = 4;

} // namespace

MessageListView::MessageListView(config::ThemeManager &theme, MessageListActions actions, QWidget *parent)
    : QListView(parent)
    , m_actions(std::move(actions))
    , m_delegate(new MessageDelegate(theme, this))
    , m_rows(new RowController(*this, theme, m_actions.rows))
{
    setObjectName(QStringLiteral("messages.list"));
    setItemDelegate(m_delegate);
    setUniformItemSizes(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The composer keeps the keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &MessageListView::onValueChanged);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &MessageListView::onRangeChanged);
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { m_dragDistance = 0; });
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(RowController::kLongPressMs);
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
    if (!model)
        return;
    // Rows that go take their edit fields with them.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int first, int last) {
        for (int row = first; row <= last; ++row)
            m_rows->stopEditing(m_model->index(row).data(MessageListModel::IdRole).toString());
    });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        for (int row = 0; row < m_model->rowCount(); ++row)
            m_rows->stopEditing(m_model->index(row).data(MessageListModel::IdRole).toString());
    });
}

void MessageListView::scrollToNewest()
{
    m_fromBottom = 0;
    m_anchor = QPersistentModelIndex();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void MessageListView::doItemsLayout()
{
    QListView::doItemsLayout();
    layOutMeasured();
}

void MessageListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    scheduleDelayedItemsLayout();
}

void MessageListView::layOutMeasured()
{
    // Each round measures what the one before brought into view.
    for (int round = 0; round < kMeasureRounds && measureShown(); ++round) {
        QListView::doItemsLayout();
        keepPlace(verticalScrollBar()->maximum());
    }
}

bool MessageListView::measureShown()
{
    if (!m_model || m_model->rowCount() == 0)
        return false;
    const int bottom = viewport()->height() + kMeasureMargin;
    const QModelIndex top = indexAt(QPoint(1, 1));
    int row = top.isValid() ? top.row() : 0;
    // A few rows above as well, so a small scroll up shows measured rows.
    for (int above = 0; above < kMeasuredAbove && row > 0; ++above)
        --row;
    bool changed = false;
    for (; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row);
        if (visualRect(index).top() > bottom)
            break;
        changed = m_delegate->measure(index) || changed;
    }
    return changed;
}

void MessageListView::onRangeChanged(int, int maximum)
{
    keepPlace(maximum);
}

void MessageListView::keepPlace(int maximum)
{
    m_anchoring = true;
    if (m_fromBottom > 0 && m_anchor.isValid()) {
        // Scrolled up: the row being read stays where it is, whatever came above or below.
        verticalScrollBar()->setValue(rectForIndex(m_anchor).top() - m_anchorOffset);
        m_fromBottom = std::max(0, maximum - verticalScrollBar()->value());
    } else {
        verticalScrollBar()->setValue(std::max(0, maximum - m_fromBottom));
    }
    m_anchoring = false;
    m_lastValue = verticalScrollBar()->value();
}

void MessageListView::rememberAnchor()
{
    const QModelIndex top = indexAt(QPoint(1, 1));
    m_anchor = top;
    m_anchorOffset = top.isValid() ? rectForIndex(top).top() - verticalScrollBar()->value() : 0;
}

void MessageListView::onValueChanged(int value)
{
    const int previous = std::exchange(m_lastValue, value);
    if (m_anchoring)
        return;
    m_fromBottom = verticalScrollBar()->maximum() - value;
    rememberAnchor();
    layOutMeasured();
    // Narrow windows: scrolling towards older messages puts the keyboard away.
    if (!m_sinceScroll.isValid() || m_sinceScroll.elapsed() > kScrollSessionGapMs)
        m_dragDistance = 0;
    m_sinceScroll.start();
    if (value < previous) {
        m_dragDistance += previous - value;
        if (m_dragDistance > kFocusDropDistance && window()->width() <= kNarrowWidth) {
            if (QWidget *focused = QApplication::focusWidget())
                focused->clearFocus();
        }
    }
    if (value <= kPagingDistance && m_actions.canLoadMore && m_actions.loadMore && m_actions.canLoadMore())
        m_actions.loadMore();
}

std::optional<HitTarget> MessageListView::targetAt(QPoint point, QModelIndex *found) const
{
    const QModelIndex index = indexAt(point);
    if (found)
        *found = index;
    if (!index.isValid())
        return std::nullopt;
    const auto layout = m_delegate->layoutFor(index);
    if (!layout)
        return std::nullopt;
    const HitTarget *target = layout->targetAt(QPointF(point - visualRect(index).topLeft()));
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
    QListView::mousePressEvent(event);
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
    if (m_longPress.isActive()
        && (event->position().toPoint() - m_pressAt).manhattanLength() > QApplication::startDragDistance())
        m_longPress.stop();
    QModelIndex index;
    const std::optional<HitTarget> target = targetAt(event->position().toPoint(), &index);
    setHovered(index);
    const bool clickable = target
        && (target->kind == HitTarget::Kind::Link || target->kind == HitTarget::Kind::Mention
            || target->kind == HitTarget::Kind::Author || target->kind == HitTarget::Kind::InviteJoin
            || (target->kind == HitTarget::Kind::Attachment && loadedImage(index, target->payload.toInt())));
    viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QListView::mouseMoveEvent(event);
}

void MessageListView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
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

void MessageListView::updateGeometries()
{
    QListView::updateGeometries();
    m_rows->reposition();
}

void MessageListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    m_rows->reposition();
}

void MessageListView::leaveEvent(QEvent *event)
{
    setHovered({});
    QListView::leaveEvent(event);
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
        return true;
    }
    if (event->type() == QEvent::Leave)
        setHovered({});
    return QListView::viewportEvent(event);
}

std::optional<QPoint> MessageListView::targetPoint(int row, int kind, const QString &payload) const
{
    if (!m_model)
        return std::nullopt;
    const QModelIndex index = m_model->index(row);
    const auto layout = m_delegate->layoutFor(index);
    if (!layout)
        return std::nullopt;
    for (const HitTarget &target : layout->targets) {
        if (int(target.kind) == kind && target.payload == payload)
            return visualRect(index).topLeft() + target.rect.center().toPoint();
    }
    return std::nullopt;
}

} // namespace quenli::ui::messages
