#pragma once

#include <QPointer>
#include <QScrollArea>

#include <functional>

class QAbstractItemModel;
class QVBoxLayout;

namespace quenli::ui::kit {

/// A vertical scroll area over the panel's own colour with a column of
/// widgets, space below them. For rows few enough to be widgets (pins,
/// settings), `bind` keeps one widget per row of a model: inserted, removed,
/// moved and updated as the model says, never all rebuilt but on a reset.
class ScrollColumn final : public QScrollArea {
    Q_OBJECT
public:
    using MakeRow = std::function<QWidget *(int row)>;
    using UpdateRow = std::function<void(QWidget *widget, int row)>;

    explicit ScrollColumn(QWidget *parent = nullptr);

    /// The column; widgets added here stay above the closing space. Its
    /// margins and spacing are the caller's (none by default).
    QVBoxLayout *column() const { return m_column; }
    /// The widget that holds the column, the parent of what it shows.
    QWidget *content() const { return widget(); }
    void addWidget(QWidget *widget, Qt::Alignment alignment = {});
    void addSpacing(int size);
    void bind(QAbstractItemModel *model, MakeRow make, UpdateRow update);
    /// The widget of the model's row `row` (bound columns only).
    QWidget *rowWidget(int row) const { return m_rows.value(row); }

private:
    void insertRows(int first, int last);
    void removeRows(int first, int last);
    void moveRows(int first, int last, int to);
    void updateRows(int first, int last);
    void rebuild();

    QVBoxLayout *m_column;
    QPointer<QAbstractItemModel> m_model;
    MakeRow m_make;
    UpdateRow m_update;
    QList<QWidget *> m_rows;
};

} // namespace quenli::ui::kit
