#pragma once

#include <QWidget>

namespace quenli::ui::dashboard {

/// An in-window modal frame over the whole page: a dimmed barrier and the
/// panel in a box of 90 % of the page each way (wide), or the whole page
/// (narrow). Escape or a click on the barrier closes it; so can the panel.
class PinnedDialog final : public QWidget {
    Q_OBJECT
public:
    PinnedDialog(QWidget *page, bool wide, QWidget *panel);

    QWidget *panel() const { return m_panel; }
    bool isWide() const { return m_wide; }
    /// The panel's box within the page.
    QRect boxFor(const QSize &page) const;
    void close();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();

    bool m_wide;
    QWidget *m_panel;
};

} // namespace quenli::ui::dashboard
