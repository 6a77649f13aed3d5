#pragma once

#include "ui/messages/row_controller.h"
#include "ui/messages/row_heights.h"
#include "ui/messages/row_layout.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::messages {

class MessageDelegate;
class MessageListModel;

/// What the list asks of its conversation.
struct MessageListActions {
    /// Whether an older page may be asked for now (more exist, none is on its way).
    std::function<bool()> canLoadMore;
    /// Asks for the next older page; its failure is the caller's to report.
    std::function<void()> loadMore;
    /// A click on a link (an http or https address).
    std::function<void(const QString &address)> openLink;
    /// A click on an author's avatar or name, or on a resolved mention.
    std::function<void(const QString &userId)> showProfile;
    /// A click on a loaded attachment image: attachment `attachment` of a message.
    std::function<void(const QString &messageId, int attachment)> openImage;
    /// What the rows' controls, menus and edit fields do.
    RowActions rows;
};

/// The painted list of one conversation, newest at the bottom: rows that do
/// not fill the viewport sit at its foot, next to the composer. Across every
/// re-layout it keeps its place: at the bottom it follows new messages;
/// scrolled up, the row being read stays still whether messages arrive below
/// or a page lands above, unless the new message is the user's own, which
/// brings the newest into view. Within 100 px of the top it asks for the next
/// older page: when scrolled there, when the wheel pushes against the top and
/// when a page lands that leaves the view that near. Rows are laid out one under another from their heights'
/// running sums, so finding a row or its place never walks the list, and a
/// change repaints only from the row it touches down.
class MessageListView final : public QAbstractItemView {
    Q_OBJECT
public:
    /// The distance from the top below which an older page is asked for.
    static constexpr int kPagingDistance = 100;
    /// Scrolling this far towards older messages drops the keyboard focus in the narrow layout.
    static constexpr int kFocusDropDistance = 100;
    static constexpr int kNarrowWidth = 768;

    MessageListView(config::ThemeManager &theme, MessageListActions actions, QWidget *parent = nullptr);

    void setMessageModel(MessageListModel *model);
    MessageListModel *messageModel() const { return m_model; }
    MessageDelegate *messageDelegate() const { return m_delegate; }
    RowController *rows() const { return m_rows; }

    /// How far the view is from the bottom, in pixels.
    int distanceFromBottom() const { return m_fromBottom; }
    void scrollToNewest();

    /// What a row shows, for tests and accessibility checks.
    QVariantMap describeRow(int row) const;
    /// The centre of the first hit target of `kind` with `payload` in a row, in viewport coordinates.
    std::optional<QPoint> targetPoint(int row, int kind, const QString &payload) const;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    /// Measures the rows shown with a guessed height and lays out again
    /// around the row being read until none is left (every row is guessed
    /// again after a new width or model).
    void doItemsLayout() override;
    void reset() override;

protected slots:
    /// A changed row may change its height: one layout follows, however
    /// many rows changed in this turn of the event loop.
    void dataChanged(
        const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles = QList<int>()) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void updateGeometries() override;
    /// Nothing: the base class would repaint the rows a scroll moves under
    /// the pointer, for a hover the rows draw themselves.
    void verticalScrollbarValueChanged(int) override { }

protected:
    QModelIndex moveCursor(CursorAction, Qt::KeyboardModifiers) override { return {}; }
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &, QItemSelectionModel::SelectionFlags) override { }
    QRegion visualRegionForSelection(const QItemSelection &) const override { return {}; }
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    /// A wheel turned towards older messages at the top asks for the next page too.
    void wheelEvent(QWheelEvent *event) override;

private:
    /// The empty height above rows that do not fill the viewport.
    int slack() const;
    /// Where a row is now, in viewport coordinates, without laying out first.
    QRect rowRect(int row) const;
    QModelIndex rowIndexAt(QPoint point) const;
    void layOutPending() const;
    void onRowsRemoved(const QModelIndex &parent, int first, int last);
    /// Every row's height guessed again, for a new width or model.
    void guessAll();
    /// Rows from `row` down have moved or changed: they are painted again.
    void repaintFrom(int row);
    std::optional<HitTarget> targetAt(QPoint point, QModelIndex *index = nullptr) const;
    bool loadedImage(const QModelIndex &index, int attachment) const;
    void onValueChanged(int value);
    /// Within the paging distance of the top: the next older page, when one may be asked for.
    void loadMoreNearTop();
    void onRangeChanged(int minimum, int maximum);
    /// Back at the bottom, or the anchor row back where it was.
    void keepPlace(int maximum);
    /// Measures the rows in and near the viewport; true when a height changed.
    bool measureShown();
    /// The scroll range for the heights, then the place kept.
    void relayOut();
    void layOutMeasured();
    void setHovered(const QModelIndex &index);
    void rememberAnchor();

    config::ThemeManager &m_theme;
    MessageListActions m_actions;
    MessageDelegate *m_delegate;
    RowHeights m_heights;
    /// The viewport width the heights are for; -1 when they must be guessed again.
    int m_heightsWidth = -1;
    /// Set while the place is kept and the rows shown stay where they are on screen.
    bool m_keepScreen = false;
    MessageListModel *m_model = nullptr;
    int m_fromBottom = 0;
    int m_lastValue = 0;
    /// The slack the viewport was last painted with.
    int m_paintedSlack = 0;
    bool m_anchoring = false;
    /// The row at the top while scrolled up, and its offset from the viewport's top.
    QPersistentModelIndex m_anchor;
    int m_anchorOffset = 0;
    /// Distance scrolled towards older messages in the current scroll.
    int m_dragDistance = 0;
    QElapsedTimer m_sinceScroll;
    QPersistentModelIndex m_hovered;
    /// Where the pointer rests over the rows, so a scroll under it hovers the row it then points at.
    std::optional<QPoint> m_pointer;
    RowController *m_rows;
    /// A press held still this long opens the row's menu.
    QTimer m_longPress;
    /// After a page landed above, once the turn's changes are in: still near the top asks again.
    QTimer m_pageLanded;
    QPoint m_pressAt;
    QString m_pressedRow;
};

} // namespace quenli::ui::messages
