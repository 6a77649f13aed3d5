/*
 * Covers its page with a dimming widget and lays a given panel out on top of it. The constructor
 * makes the panel a child, so it is destroyed together with the frame. place() runs there and
 * again, through the event filter, when the page is resized, because a child widget does not
 * follow its parent's size by itself.
 */
#include "ui/dashboard/pinned_dialog.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quenli::ui::dashboard {

PinnedDialog::PinnedDialog(QWidget *page, bool wide, QWidget *panel)
    : QWidget(page)
    , m_wide(wide)
    , m_panel(panel)
{
    setObjectName(QStringLiteral("dashboard.pinnedDialog"));
    setFocusPolicy(Qt::StrongFocus);
    m_panel->setParent(this);
    page->installEventFilter(this);
    place();
    show();
    raise();
    setFocus();
}

QRect PinnedDialog::boxFor(const QSize &page) const
{
    if (!m_wide)
        return QRect(QPoint(0, 0), page);
    // A page of 1000 by 800 gives a box of 900 by 720 at (50, 40).
    const QSize box(int(page.width() * 0.9), int(page.height() * 0.9));
    return QRect(QPoint((page.width() - box.width()) / 2, (page.height() - box.height()) / 2), box);
}

void PinnedDialog::place()
{
    setGeometry(parentWidget()->rect());
    m_panel->setGeometry(boxFor(size()));
}

void PinnedDialog::close()
{
    // Deletion waits for the event loop, as the key and mouse handlers call this from within the
    // widget.
    hide();
    deleteLater();
}

bool PinnedDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void PinnedDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PinnedDialog::mousePressEvent(QMouseEvent *event)
{
    if (!m_panel->geometry().contains(event->position().toPoint()))
        close();
}

void PinnedDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 138));
}

} // namespace quenli::ui::dashboard
