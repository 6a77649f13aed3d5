#pragma once

#include <QScrollBar>

#include <optional>

namespace quenli::ui::messages {

/// The list's scroll bar: a new range or value repaints it only when what it
/// shows moves. A long list growing at its end, followed at the bottom,
/// changes both with every message while the handle stays where it is.
/// The repaint follows within the same turn of the event loop.
class SteadyScrollBar final : public QScrollBar {
public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    /// What a paint shows that a range or value change can move.
    struct Look {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look &) const = default;
    };
    Look look() const;

    std::optional<Look> m_painted;
    bool m_checkPending = false;
};

} // namespace quenli::ui::messages
