#pragma once

#include "platform/host_contract.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace quenli::host {

/// The top-level window: created hidden with the host's title, shown once the
/// module has installed its content and one event-loop pass has run; the
/// module's show and focus before then wait for that first frame. Without
/// its title bar it is resized by its edges and corners.
class HostWindow final : public QWidget, public platform::WindowManager {
public:
    /// Hands a resize at `edges` to the window system; false where it cannot.
    using SystemResize = std::function<bool(Qt::Edges edges)>;

    HostWindow();
    ~HostWindow() override;

    QWidget *window() override { return this; }
    void setContent(QWidget *root) override;
    void setTitle(const QString &title) override { setWindowTitle(title); }
    QString title() const override { return windowTitle(); }
    void setTitleBarHidden(bool hidden) override;
    bool isFullScreen() const override { return QWidget::isFullScreen(); }
    void setFullScreen(bool fullScreen) override;
    bool isMaximized() const override { return QWidget::isMaximized(); }
    void maximize() override { showMaximized(); }
    void unmaximize() override { showNormal(); }
    bool isMinimized() const override { return QWidget::isMinimized(); }
    void minimize() override { showMinimized(); }
    void restore() override;
    bool isVisible() const override { return QWidget::isVisible(); }
    bool isFocused() const override { return isActiveWindow(); }
    void setSize(QSize size) override { resize(size); }
    QSize size() const override { return QWidget::size(); }
    void setPosition(QPoint position) override { move(position); }
    void center() override;
    void setMinimumSize(QSize size) override { QWidget::setMinimumSize(size); }
    void setSkipTaskbar(bool skip) override;
    void show() override;
    void hide() override { QWidget::hide(); }
    void focus() override;
    void destroy() override;
    void setPreventClose(bool prevent) override { m_preventClose = prevent; }
    bool isPreventClose() const override { return m_preventClose; }
    void startDragging() override;
    void addListener(platform::WindowListener *listener) override { m_listeners.append(listener); }
    void removeListener(platform::WindowListener *listener) override { m_listeners.removeAll(listener); }

    /// A later instance asked for the window: restored, shown and raised, but
    /// only once the module has given it the application's title.
    void answerShowRequest();

    /// Replaces how a resize by the window system starts (tests record it).
    void setSystemResize(SystemResize start) { m_systemResize = std::move(start); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    template <class F> void notify(F call);
    bool resizesByEdges() const;
    /// Edge resizing for any widget of this window; true when it took the event.
    bool filterEdgeEvent(QObject *watched, QEvent *event);
    void showEdgeCursor(Qt::Edges edges);

    QList<platform::WindowListener *> m_listeners;
    QPointer<QWidget> m_content;
    bool m_firstFrame = false;
    bool m_focusAtFirstFrame = false;
    bool m_preventClose = false;
    bool m_destroyed = false;
    // Moving by hand where the platform has no system move (no window manager).
    bool m_manualDrag = false;
    QPoint m_dragOffset;
    SystemResize m_systemResize;
    Qt::Edges m_cursorEdges;
    // Resizing by hand where the platform has no system resize.
    Qt::Edges m_manualResize;
    QRect m_resizeStart;
    QPoint m_resizePress;
};

} // namespace quenli::host
