#pragma once

#include "ui/kit/list_row.h"
#include "ui/kit/snapshot_list_model.h"

#include <QListView>
#include <QStyledItemDelegate>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {

using RowListModel = SnapshotListModel<ListRow>;

/// A row list model answering the text (display, accessibility) and tooltip roles.
RowListModel *makeRowListModel(QObject *parent);

/// Paints `ListRow`s of a `RowListModel` at their own heights.
class ListRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    ListRowDelegate(config::ThemeManager &theme, QObject *parent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    config::ThemeManager &m_theme;
};

/// A side panel's list: a `RowListModel` in a frameless, clear list view
/// with painted rows; a click on an interactive item reports its id.
class RowListView final : public QListView {
    Q_OBJECT
public:
    RowListView(config::ThemeManager &theme, QWidget *parent = nullptr);

    RowListModel &rows() const { return *m_model; }
    /// Where the row of `id` is drawn in the viewport (empty when absent).
    QRect rowRect(const QString &id) const;

signals:
    void rowClicked(const QString &id);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    RowListModel *m_model;
};

} // namespace quenli::ui::kit
