#pragma once

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <cstdlib>

namespace quenli::testing {

/// Pointer, wheel and key input as the window system delivers it: to the
/// top-level window (or the open popup) under a screen position, so that
/// the widget under the pointer, an implicit grab after a press or an open
/// popup decides which widget gets each event, never the test. Events sent
/// straight to the widget a test expects hide exactly the faults users meet
/// (a covered control, a drag whose moves go elsewhere, a wheel that a
/// combo box takes from its page).
class WindowInput {
public:
    /// Input for the top-level window of `anyWidget`, shown and activated.
    explicit WindowInput(QWidget *anyWidget)
        : m_window(anyWidget->window())
    {
        if (!m_window->isVisible())
            m_window->show();
        m_window->activateWindow();
        QApplication::setActiveWindow(m_window);
        if (!QTest::qWaitForWindowActive(m_window))
            qWarning("WindowInput: the window did not become active");
    }

    /// The screen position of `local` in `widget` (its centre by default).
    static QPoint at(const QWidget *widget, QPoint local = QPoint(-1, -1))
    {
        if (local == QPoint(-1, -1))
            local = widget->rect().center();
        return widget->mapToGlobal(local);
    }

    /// The widget the system would deliver a press at `screen` to.
    QWidget *widgetAt(QPoint screen) const
    {
        QWidget *root = rootAt(screen);
        QWidget *child = root->childAt(root->mapFromGlobal(screen));
        return child ? child : root;
    }

    void moveTo(QPoint screen) { send(screen, Qt::NoButton, QEvent::MouseMove); }

    void press(QPoint screen, Qt::MouseButton button = Qt::LeftButton)
    {
        m_buttons |= button;
        send(screen, button, QEvent::MouseButtonPress);
    }

    void release(QPoint screen, Qt::MouseButton button = Qt::LeftButton)
    {
        m_buttons &= ~button;
        send(screen, button, QEvent::MouseButtonRelease);
        // As QTest does: the next press is never taken for a double click.
        QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
    }

    void click(QPoint screen, Qt::MouseButton button = Qt::LeftButton)
    {
        moveTo(screen);
        press(screen, button);
        release(screen, button);
    }

    void click(const QWidget *widget, QPoint local = QPoint(-1, -1)) { click(at(widget, local)); }

    void doubleClick(QPoint screen)
    {
        moveTo(screen);
        press(screen);
        m_buttons &= ~Qt::LeftButton;
        send(screen, Qt::LeftButton, QEvent::MouseButtonRelease);
        press(screen);
        release(screen);
    }

    /// Presses at `from`, moves to `to` in `steps` moves that carry the held
    /// button, and releases there, as a hand on a mouse does.
    void drag(QPoint from, QPoint to, int steps = 12)
    {
        moveTo(from);
        press(from);
        for (int step = 1; step <= steps; ++step)
            moveTo(from + (to - from) * step / steps);
        release(to);
    }

    /// `notches` clicks of a wheel at `screen` (positive: away from the user,
    /// which scrolls up), one event per notch as a mouse wheel sends them.
    void wheel(QPoint screen, int notches, Qt::Orientation orientation = Qt::Vertical)
    {
        moveTo(screen);
        const int step = notches > 0 ? 120 : -120;
        for (int i = 0; i < std::abs(notches); ++i) {
            QWidget *root = rootAt(screen);
            const QPoint angle = orientation == Qt::Vertical ? QPoint(0, step) : QPoint(step, 0);
            QWheelEvent event(QPointF(root->mapFromGlobal(screen)), QPointF(screen), QPoint(), angle, m_buttons,
                m_modifiers, Qt::NoScrollPhase, false);
            event.setTimestamp(QTest::lastMouseTimestamp += 16);
            // The window gets it and finds the widget under the pointer, as the
            // application does with a wheel event from the window system. Only
            // such a spontaneous event climbs to the parents when a widget
            // ignores it, and sendEvent() would clear the flag.
            QSpontaneKeyEvent::setSpontaneous(&event);
            QCoreApplication::instance()->notify(root->windowHandle(), &event);
        }
        QApplication::processEvents();
    }

    /// A key pressed and released, delivered to whatever has the focus.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(focusWindow(), key, modifiers | m_modifiers);
    }

    /// Text typed key by key; characters without a key of their own (emoji,
    /// accented letters) arrive as a key event carrying the text, as an input
    /// method delivers them.
    void type(const QString &text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            // A character outside the basic plane is one key event, not two halves.
            const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const char ascii = length == 1 ? c.toLatin1() : 0;
            const bool letterOrDigit = ascii != 0 && QChar::fromLatin1(ascii).isLetterOrNumber();
            const auto code = letterOrDigit ? Qt::Key(QChar::fromLatin1(ascii).toUpper().unicode()) : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, focusWindow(), code, text.mid(i, length), m_modifiers);
            i += length - 1;
        }
    }

    /// Modifiers held for the following pointer events (Shift-click, Ctrl+wheel).
    void holdModifiers(Qt::KeyboardModifiers modifiers) { m_modifiers = modifiers; }

private:
    /// Where the pointer's events go: an open popup grabs them, as it grabs
    /// the pointer on a real display; else the window under the position.
    QWidget *rootAt(QPoint screen) const
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            return popup;
        if (QWidget *modal = QApplication::activeModalWidget())
            return modal;
        // Windows that float over it (menus, tool windows) take what they
        // cover; other plain windows stand behind it, raised when the input
        // was made for it, as two clients' windows of one test do.
        const QList<QWidget *> tops = QApplication::topLevelWidgets();
        for (QWidget *top : tops) {
            if (top != m_window && top->isVisible() && top->windowHandle() && top->frameGeometry().contains(screen)
                && top->windowFlags().testFlag(Qt::ToolTip) == false && top->windowType() != Qt::Window)
                return top;
        }
        return m_window;
    }

    QWindow *focusWindow() const
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            return popup->windowHandle();
        QWidget *active = QApplication::activeWindow();
        return (active ? active : m_window.data())->windowHandle();
    }

    void send(QPoint screen, Qt::MouseButton button, QEvent::Type type)
    {
        QWidget *root = rootAt(screen);
        QWindow *window = root->windowHandle();
        QTest::lastMouseTimestamp += 16;
        qt_handleMouseEvent(window, QPointF(window->mapFromGlobal(screen)), QPointF(screen), m_buttons, button, type,
            m_modifiers, QTest::lastMouseTimestamp);
        QApplication::processEvents();
    }

    QPointer<QWidget> m_window;
    Qt::MouseButtons m_buttons;
    Qt::KeyboardModifiers m_modifiers;
};

} // namespace quenli::testing
