/*
 * Stacks widgets in a scrolling column and, once bound, mirrors a model's rows in it. Model
 * signals drive the private row methods, which keep m_rows and the layout in the same order. Row
 * numbers index both, so each change must reach the two together.
 */
#include "ui/kit/scroll_column.h"

#include <QAbstractItemModel>
#include <QVBoxLayout>

namespace quenli::ui::kit {

ScrollColumn::ScrollColumn(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto *host = new QWidget(this);
    m_column = new QVBoxLayout(host);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // This stretch must remain the last item: addWidget and addSpacing insert at count() - 1, just
    // before it.
    m_column->addStretch(1);
    setWidget(host);
    // The scroll area paints its content's background; the panel's own shows through.
    host->setAutoFillBackground(false);
}

void ScrollColumn::addWidget(QWidget *widget, Qt::Alignment alignment)
{
    m_column->insertWidget(m_column->count() - 1, widget, 0, alignment);
}

void ScrollColumn::addSpacing(int size)
{
    m_column->insertSpacing(m_column->count() - 1, size);
}

void ScrollColumn::bind(QAbstractItemModel *model, MakeRow make, UpdateRow update)
{
    // A former model would otherwise go on changing rows that now belong to the new one.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    m_make = std::move(make);
    m_update = std::move(update);
    connect(model, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex &, int first, int last) { insertRows(first, last); });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
        [this](const QModelIndex &, int first, int last) { removeRows(first, last); });
    connect(model, &QAbstractItemModel::rowsMoved, this,
        [this](const QModelIndex &, int first, int last, const QModelIndex &, int to) { moveRows(first, last, to); });
    connect(model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &from, const QModelIndex &to) { updateRows(from.row(), to.row()); });
    connect(model, &QAbstractItemModel::modelReset, this, &ScrollColumn::rebuild);
    rebuild();
}

void ScrollColumn::insertRows(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        // The update callback is not called for a new row, so the make callback must return a
        // widget already filled in.
        QWidget *widget = m_make(row);
        m_rows.insert(row, widget);
        // The row number serves as the layout position because bound rows lead the column; widgets
        // added through addWidget end up after them.
        m_column->insertWidget(row, widget);
    }
}

void ScrollColumn::removeRows(int first, int last)
{
    // Going from the back keeps the remaining row numbers valid. Deleting a widget also takes it
    // out of the layout.
    for (int row = last; row >= first; --row)
        delete m_rows.takeAt(row);
}

void ScrollColumn::moveRows(int first, int last, int to)
{
    // `to` counts positions before the move, as the model protocol gives it.
    const int count = last - first + 1;
    QList<QWidget *> moved = m_rows.mid(first, count);
    m_rows.remove(first, count);
    // Taking the block out shifts later positions down by its size. Moving rows 0 to 1 of A B C D
    // to 4 gives at = 4 - 2 = 2, hence C D A B.
    const int at = to > first ? to - count : to;
    for (int i = 0; i < count; ++i) {
        m_rows.insert(at + i, moved.at(i));
        m_column->removeWidget(moved.at(i));
    }
    // Inserted only after the whole block has left the layout, so the positions count just the
    // rows that stayed.
    for (int i = 0; i < count; ++i)
        m_column->insertWidget(at + i, moved.at(i));
}

void ScrollColumn::updateRows(int first, int last)
{
    for (int row = first; row <= last; ++row)
        m_update(m_rows.at(row), row);
}

void ScrollColumn::rebuild()
{
    // Only bound rows are deleted; other widgets in the column survive a reset.
    qDeleteAll(m_rows);
    m_rows.clear();
    if (m_model && m_model->rowCount() > 0)
        insertRows(0, m_model->rowCount() - 1);
}

} // namespace quenli::ui::kit
