#include "host_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace quenli::host {

HostWindow::HostWindow()
{
    setWindowTitle(QStringLiteral("quenli_app"));
    setGeometry(10, 10, 1280, 720);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void HostWindow::setContent(QWidget *root)
{
    if (m_content)
        m_content->deleteLater();
    m_content = root;
    layout()->addWidget(root);
    // "First frame": content installed and one pass of the loop.
    QTimer::singleShot(0, this, [this] {
        if (!QWidget::isVisible())
            showNormal();
    });
}

void HostWindow::setTitleBarHidden(bool hidden)
{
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
    if (QWidget::isMinimized() || !QWidget::isVisible())
        showNormal();
}

void HostWindow::center()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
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
    raise();
    activateWindow();
}

void HostWindow::destroy()
{
    // Also called from a listener inside closeEvent, where close() would do nothing.
    m_destroyed = true;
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
    m_dragOffset = QCursor::pos() - pos();
    qApp->installEventFilter(this);
}

bool HostWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (m_manualDrag) {
        if (event->type() == QEvent::MouseMove) {
            move(QCursor::pos() - m_dragOffset);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_manualDrag = false;
            qApp->removeEventFilter(this);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HostWindow::answerShowRequest()
{
    if (windowTitle() != platform::kAppWindowTitle)
        return;
    if (QWidget::isMinimized())
        showNormal();
    QWidget::show();
    raise();
    activateWindow();
}

void HostWindow::closeEvent(QCloseEvent *event)
{
    if (m_preventClose) {
        event->ignore();
        notify([](platform::WindowListener *l) { l->onClose(); });
        if (m_destroyed)
            event->accept();
        return;
    }
    QWidget::closeEvent(event);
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
    const auto listeners = m_listeners;
    for (auto *listener : listeners)
        call(listener);
}

} // namespace quenli::host
