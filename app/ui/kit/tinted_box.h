#pragma once

#include <QColor>
#include <QWidget>

namespace quenli::ui::kit {

/// A box with rounded corners on a faint tint, with an optional thin border.
class TintedBox final : public QWidget {
    Q_OBJECT
public:
    explicit TintedBox(QColor fill, QColor border = Qt::transparent, int radius = 6, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_border;
    int m_radius;
};

} // namespace quenli::ui::kit
