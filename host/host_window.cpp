/*
 * Runs the application's top-level window: when it first appears, how it moves and resizes, and
 * how it closes. Showing and focusing wait until content is set and the event loop has turned
 * once. An application-wide event filter sees mouse events before the content does and turns
 * presses on a frameless border into resizes. Moves and resizes are offered to the window system
 * first and are done by hand, from saved start positions, when it declines. State changes and
 * held-back closes go to the registered listeners, and closing or destroying the window ends the
 * event loop.
 */
#include "host_window.h"

#include "window_edges.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace quenli::host {

// Gives false while there is no native window or when the platform declines, which makes
// filterEdgeEvent resize by hand.
HostWindow::HostWindow()
    : m_systemResize([this](Qt::Edges edges) { return windowHandle() && windowHandle()->startSystemResize(edges); })
{
    setWindowTitle(QStringLiteral("quenli_app"));
    setGeometry(10, 10, 1280, 720);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The content covers the border: its mouse events are looked at before it gets them.
    qApp->installEventFilter(this);
}

HostWindow::~HostWindow()
{
    // The override cursor belongs to the whole application, so it would outlast the window if not
    // taken back here.
    showEdgeCursor({});
}

void HostWindow::setContent(QWidget *root)
{
    // Deferred, so the old content may still be on the call stack when it is replaced.
    if (m_content)
        m_content->deleteLater();
    m_content = root;
    layout()->addWidget(root);
    // "First frame": content installed and one pass of the loop.
    QTimer::singleShot(0, this, [this] {
        m_firstFrame = true;
        if (!QWidget::isVisible())
            showNormal();
        // The exchange clears the request, so a later setContent doesn't take focus again.
        if (std::exchange(m_focusAtFirstFrame, false))
            focus();
    });
}

void HostWindow::show()
{
    // Shown bare, the window would flash the desktop's colours, and keys
    // typed into it would reach no field: the first frame shows it.
    if (m_firstFrame)
        QWidget::show();
}

void HostWindow::setTitleBarHidden(bool hidden)
{
    // Changing a window flag hides the widget in Qt, so visibility is read first and put back
    // afterwards.
    const bool visible = QWidget::isVisible();
    setWindowFlag(Qt::FramelessWindowHint, hidden);
    if (visible)
        QWidget::show();
}

void HostWindow::setFullScreen(bool fullScreen)
{
    if (fullScreen)
        showFullScreen();
    else
        showNormal();
}

void HostWindow::restore()
{
    // A visible maximized window is left as it is, since showNormal would shrink it.
    if (QWidget::isMinimized() || !QWidget::isVisible())
        showNormal();
}

void HostWindow::center()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame includes the title bar, and move() places the frame's corner. A 1280x720 frame on
    // an available area of 1920x1040 at the origin lands at (320, 160).
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void HostWindow::setSkipTaskbar(bool skip)
{
    const bool visible = QWidget::isVisible();
    setWindowFlag(Qt::Tool, skip);
    if (visible)
        QWidget::show();
}

void HostWindow::focus()
{
    if (!m_firstFrame) {
        // Kept for the timer in setContent, which calls focus() again once the first frame is due.
        m_focusAtFirstFrame = true;
        return;
    }
    raise();
    activateWindow();
}

void HostWindow::destroy()
{
    // Also called from a listener inside closeEvent, where close() would do nothing.
    m_destroyed = true;
    // m_destroyed lets a closeEvent already in progress accept its event; clearing m_preventClose
    // lets later closes through.
    m_preventClose = false;
    QWidget::hide();
    QCoreApplication::exit(0);
}

void HostWindow::startDragging()
{
    QWindow *handle = windowHandle();
    if (handle && handle->startSystemMove())
        return;
    m_manualDrag = true;
    // Keeps the grabbed point under the pointer: grabbed at (500, 300) with the window at (400,
    // 250), the offset is (100, 50), so a pointer at (520, 310) puts the window at (420, 260).
    m_dragOffset = QCursor::pos() - pos();
}

bool HostWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Edge handling is skipped during a manual drag, and the drag's events still reach their
    // widgets.
    if (m_manualDrag) {
        if (event->type() == QEvent::MouseMove)
            move(QCursor::pos() - m_dragOffset);
        else if (event->type() == QEvent::MouseButtonRelease)
            m_manualDrag = false;
    } else if (filterEdgeEvent(watched, event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool HostWindow::resizesByEdges() const
{
    return windowFlags().testFlag(Qt::FramelessWindowHint)
        && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

bool HostWindow::filterEdgeEvent(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
        && type != QEvent::Leave)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // The filter sees the whole application's events; those of other top-level windows are passed
    // over.
    if (!widget || widget->window() != this)
        return false;
    if (type == QEvent::Leave) {
        // Leaving a child for its neighbour is no reason to reset the cursor; only leaving the
        // window itself is.
        if (widget == this && !m_manualResize)
            showEdgeCursor({});
        return false;
    }
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    if (m_manualResize) {
        if (type == QEvent::MouseMove) {
            // Worked out from the starting geometry and the total distance moved, so rounding or a
            // minimum-size stop doesn't build up between events.
            setGeometry(resizedGeometry(m_resizeStart, m_manualResize, global - m_resizePress, minimumSize()));
        } else if (type == QEvent::MouseButtonRelease) {
            m_manualResize = {};
            showEdgeCursor({});
        }
        return true;
    }
    const Qt::Edges edges = resizesByEdges() ? edgesAt(size(), mapFromGlobal(global)) : Qt::Edges();
    if (type == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
        // Plain hovering only updates the cursor and goes on to the content, so its hover effects
        // keep working.
        showEdgeCursor(edges);
        return false;
    }
    if (type != QEvent::MouseButtonPress || mouse->button() != Qt::LeftButton || !edges)
        return false;
    if (!m_systemResize(edges)) {
        m_manualResize = edges;
        m_resizeStart = geometry();
        m_resizePress = global;
    }
    // The press is consumed either way, so a control under the border isn't clicked as well.
    return true;
}

void HostWindow::showEdgeCursor(Qt::Edges edges)
{
    // An override: widgets under the border keep their own cursors otherwise.
    if (edges == m_cursorEdges)
        return;
    // At most one override is on Qt's cursor stack: entering an edge pushes it, moving to another
    // edge changes it, and leaving pops it.
    if (!edges)
        QGuiApplication::restoreOverrideCursor();
    else if (!m_cursorEdges)
        QGuiApplication::setOverrideCursor(QCursor(cursorFor(edges)));
    else
        QGuiApplication::changeOverrideCursor(QCursor(cursorFor(edges)));
    m_cursorEdges = edges;
}

void HostWindow::answerShowRequest()
{
    if (windowTitle() != platform::kAppWindowTitle)
        return;
    if (QWidget::isMinimized())
        showNormal();
    // Calls the base class directly, so it doesn't wait for the first frame as show() does.
    QWidget::show();
    raise();
    activateWindow();
}

void HostWindow::closeEvent(QCloseEvent *event)
{
    if (m_preventClose) {
        // Ignored before the listeners run, so the window stays open unless one of them calls
        // destroy(), which is then seen through m_destroyed.
        event->ignore();
        notify([](platform::WindowListener *l) { l->onClose(); });
        if (m_destroyed)
            event->accept();
        return;
    }
    QWidget::closeEvent(event);
    // Needed because HostApplication turns off quitting on the last closed window.
    QCoreApplication::exit(0);
}

void HostWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange) {
        const bool active = isActiveWindow();
        notify([active](platform::WindowListener *l) { active ? l->onFocus() : l->onBlur(); });
    } else if (event->type() == QEvent::WindowStateChange) {
        const auto old = static_cast<QWindowStateChangeEvent *>(event)->oldState();
        const auto now = windowState();
        // The order decides: minimizing a maximized window reports onMinimize, and bringing it
        // back maximized reports onMaximize, not onRestore.
        if (now & Qt::WindowMinimized)
            notify([](platform::WindowListener *l) { l->onMinimize(); });
        else if (now & Qt::WindowMaximized)
            notify([](platform::WindowListener *l) { l->onMaximize(); });
        else if (old & Qt::WindowMaximized)
            notify([](platform::WindowListener *l) { l->onUnmaximize(); });
        else if (old & Qt::WindowMinimized)
            notify([](platform::WindowListener *l) { l->onRestore(); });
    }
    QWidget::changeEvent(event);
}

template <class F> void HostWindow::notify(F call)
{
    // Iterates over a copy, so a listener may add or remove entries in m_listeners during its call
    // without upsetting the loop.
    const auto listeners = m_listeners;
    for (auto *listener : listeners)
        call(listener);
}

} // namespace quenli::host
