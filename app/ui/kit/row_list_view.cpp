/*
 * Joins a row model, a painting delegate and a list view. The model holds the rows; the delegate
 * fetches each one by index to size and paint it, and the view fetches it again to choose the
 * cursor and to decide whether a click is reported. Text and tooltip roles serve accessibility and
 * tips, not painting.
 */
#include "ui/kit/row_list_view.h"

#include "config/theme_manager.h"

#include <QMouseEvent>
#include <QPainter>

namespace quenli::ui::kit {

namespace {

// The cast is unchecked: the index must come straight from a RowListModel, never from a proxy
// model laid over one.
const ListRow &rowAt(const QModelIndex &index)
{
    return static_cast<const RowListModel *>(index.model())->row(index.row());
}

} // namespace

RowListModel *makeRowListModel(QObject *parent)
{
    return new RowListModel(
        [](const ListRow &row, int role) -> QVariant {
            switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
                return row.text;
            case Qt::ToolTipRole:
                return row.toolTip.isEmpty() ? QVariant() : QVariant(row.toolTip);
            default:
                return {};
            }
        },
        parent);
}

ListRowDelegate::ListRowDelegate(config::ThemeManager &theme, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_theme(theme)
{
}

void ListRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    paintListRow(*painter, option.rect, rowAt(index), hovered, option.font, m_theme.current());
}

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return { option.rect.width(), rowAt(index).height };
}

RowListView::RowListView(config::ThemeManager &theme, QWidget *parent)
    : QListView(parent)
    , m_model(makeRowListModel(this))
{
    setModel(m_model);
    setItemDelegate(new ListRowDelegate(theme, this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without tracking, move events arrive only while a button is held, and the cursor set in
    // mouseMoveEvent would not follow a free pointer.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    // The panel's own colour shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // Item views take their background from the Base role, so it is made transparent along with
    // the auto-fill being off.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    connect(&theme, &config::ThemeManager::themeChanged, viewport(), qOverload<>(&QWidget::update));
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        const ListRow &row = m_model->row(index.row());
        // Rows of another kind, and items that are not interactive, swallow the click without a
        // signal.
        if (row.kind == ListRow::Kind::Item && row.interactive)
            emit rowClicked(row.id);
    });
}

QRect RowListView::rowRect(const QString &id) const
{
    // A negative position means no row has this id. For a row scrolled out of sight the rectangle
    // lies outside the viewport.
    const int at = m_model->indexOf(id);
    return at < 0 ? QRect() : visualRect(m_model->index(at));
}

void RowListView::mouseMoveEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool link = index.isValid() && m_model->row(index.row()).interactive;
    viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QListView::mouseMoveEvent(event);
}

} // namespace quenli::ui::kit
