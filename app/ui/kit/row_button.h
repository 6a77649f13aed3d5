#pragma once

#include "ui/kit/list_row.h"

#include <QAbstractButton>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {

/// A single clickable row outside a list (the home sidebar's "Friends"),
/// painted as the list rows are.
class RowButton final : public QAbstractButton {
    Q_OBJECT
public:
    RowButton(config::ThemeManager &theme, ListRow row, QWidget *parent = nullptr);

    void setRow(ListRow row);
    const ListRow &row() const { return m_row; }
    void setSelected(bool selected);
    bool isSelected() const { return m_row.selected; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    ListRow m_row;
};

} // namespace quenli::ui::kit
