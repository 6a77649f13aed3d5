#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace quenli::ui::kit {

/// A box's fill and its border of `borderWidth` pixels with rounded corners.
struct BoxLook {
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    int radius = 0;
    int borderWidth = 1;

    bool operator==(const BoxLook &) const = default;
};

/// Paints `look` over `rect` as the toolkit paints a rounded border of its
/// style sheets (the fill inside the border's centre line, each corner two
/// arcs), so that a box drawn here matches one a sheet draws.
void paintBox(QPainter &painter, const QRect &rect, const BoxLook &look);

/// A plain container painted as a box.
class BoxWidget final : public QWidget {
    Q_OBJECT
public:
    explicit BoxWidget(QWidget *parent = nullptr);

    void setLook(const BoxLook &look);
    const BoxLook &look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BoxLook m_look;
};

} // namespace quenli::ui::kit
