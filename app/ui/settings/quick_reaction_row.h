#pragma once

#include "ui/settings/settings_models.h"

#include <QList>
#include <QRect>
#include <QWidget>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::settings {

/// The seven quick-reaction emoji in slot order, in a row that wraps: each
/// emoji (22 pixels) in a tinted box, the first three bordered, a thin
/// separator before the fourth. A tap on a box reports its slot.
class QuickReactionRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxSide = 38;
    static constexpr int kSpacing = 6;

    explicit QuickReactionRow(config::ThemeManager &theme, QWidget *parent = nullptr);

    void setSlots(const QList<QuickReactionSlot> &boxes);
    const QList<QuickReactionSlot> &boxes() const { return m_slots; }
    /// The boxes' rectangles in slot order, and the separator's (empty without one).
    QList<QRect> boxRects() const { return m_boxRects; }
    QRect separatorRect() const { return m_separator; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void slotTapped(int slot);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    /// The rectangles for `width`, and the height they take.
    int layOut(int width, QList<QRect> *boxes, QRect *separator) const;
    int slotAt(QPoint point) const;

    config::ThemeManager &m_theme;
    QList<QuickReactionSlot> m_slots;
    QList<QRect> m_boxRects;
    QRect m_separator;
};

} // namespace quenli::ui::settings
