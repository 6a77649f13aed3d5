/*
 * Draws the window's caption and turns mouse input on it into calls to the window manager. Events
 * on the drag area pass through eventFilter, which tells a drag from a double-click, while the
 * buttons minimise, toggle the maximised state or call the hide-to-tray callback. The bar becomes
 * a window listener when first shown; from then on onMaximize and onUnmaximize keep the flag and
 * the button's glyph in step with the window.
 */
#include "ui/shell/desktop_title_bar.h"

#include "ui/shell/title_bar_button.h"

#include "config/theme_manager.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace quenli::ui::shell {

DesktopTitleBar::DesktopTitleBar(
    platform::WindowManager &window, config::ThemeManager &theme, std::function<void()> hideToTray, QWidget *parent)
    : QWidget(parent)
    , m_window(window)
    , m_theme(theme)
    , m_hideToTray(std::move(hideToTray))
{
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(32);

    auto *row = new QHBoxLayout(this);
    // The bottom margin leaves free the one row of pixels where paintEvent draws the border: the
    // bar is 32 high, so the children cover y 0 to 30 and the line sits at 31.
    row->setContentsMargins(0, 0, 0, 1);
    row->setSpacing(0);

    m_dragArea = new QWidget(this);
    m_dragArea->setObjectName(QStringLiteral("titleBar.dragArea"));
    m_dragArea->installEventFilter(this);
    auto *dragRow = new QHBoxLayout(m_dragArea);
    dragRow->setContentsMargins(16, 0, 0, 0);
    m_name = new QLabel(QStringLiteral("QUENLI"), m_dragArea);
    m_name->setObjectName(QStringLiteral("titleBar.name"));
    m_name->setTextFormat(Qt::PlainText);
    // Events on the name reach the drag area, so the whole strip drags.
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = m_name->font();
    font.setPixelSize(11);
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    m_name->setFont(font);
    dragRow->addWidget(m_name);
    dragRow->addStretch();
    row->addWidget(m_dragArea, 1);

    // A hover style is a function of the theme's roles, not a fixed colour, so it can be evaluated
    // against whichever theme is current.
    const TitleBarButton::HoverStyle mutedHover = [](const config::QuenliThemeExtension &roles) {
        return TitleBarButton::HoverColours { config::withOpacity(roles.mutedForeground, 0.15), {} };
    };
    auto *minimize = new TitleBarButton(TitleBarButton::Glyph::Minimize, m_theme, mutedHover, this);
    minimize->setObjectName(QStringLiteral("titleBar.minimize"));
    connect(minimize, &QAbstractButton::clicked, this, [this] { m_window.minimize(); });
    row->addWidget(minimize);

    m_maximize = new TitleBarButton(TitleBarButton::Glyph::Maximize, m_theme, mutedHover, this);
    m_maximize->setObjectName(QStringLiteral("titleBar.maximize"));
    connect(m_maximize, &QAbstractButton::clicked, this, &DesktopTitleBar::toggleMaximize);
    row->addWidget(m_maximize);

    const TitleBarButton::HoverStyle redHover = [](const config::QuenliThemeExtension &) {
        return TitleBarButton::HoverColours { QColor::fromRgba(0xFFC42B1C), QColor(Qt::white) };
    };
    auto *close = new TitleBarButton(TitleBarButton::Glyph::Close, m_theme, redHover, this);
    close->setObjectName(QStringLiteral("titleBar.close"));
    // Called without a test for empty, so the constructor must be given a callable.
    connect(close, &QAbstractButton::clicked, this, [this] { m_hideToTray(); });
    row->addWidget(close);

    connect(&m_theme, &config::ThemeManager::themeChanged, this, &DesktopTitleBar::applyTheme);
    applyTheme();
}

DesktopTitleBar::~DesktopTitleBar()
{
    // Only a bar that has been shown is registered. Removing it keeps the manager from calling a
    // destroyed object.
    if (m_listening)
        m_window.removeListener(this);
}

void DesktopTitleBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times, but must register only once. It stays registered while
    // hidden, so later shows need no new query; the first one asks for the state because earlier
    // changes went unheard.
    if (m_listening)
        return;
    m_window.addListener(this);
    m_listening = true;
    setMaximizedState(m_window.isMaximized());
}

void DesktopTitleBar::onMaximize()
{
    setMaximizedState(true);
}

void DesktopTitleBar::onUnmaximize()
{
    setMaximizedState(false);
}

void DesktopTitleBar::setMaximizedState(bool maximized)
{
    m_maximized = maximized;
    m_maximize->setGlyph(maximized ? TitleBarButton::Glyph::Restore : TitleBarButton::Glyph::Maximize);
}

// Does not touch m_maximized or the glyph; those follow when the manager reports the change to the
// listener.
void DesktopTitleBar::toggleMaximize()
{
    // Asked at the moment of the click: the window may have changed by other means.
    if (m_window.isMaximized())
        m_window.unmaximize();
    else
        m_window.maximize();
}

void DesktopTitleBar::applyTheme()
{
    // The palette stores a copy of the colour, so it has to be set again for each theme. The
    // background and border are looked up in paintEvent and need only the update().
    QPalette p = m_name->palette();
    p.setColor(QPalette::WindowText, m_theme.current().extension.mutedForeground);
    m_name->setPalette(p);
    update();
}

void DesktopTitleBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto &roles = m_theme.current().extension;
    p.fillRect(rect(), roles.titleBarBackground);
    p.fillRect(QRect(0, height() - 1, width(), 1), config::withOpacity(roles.borderBase, 0.15));
}

bool DesktopTitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_dragArea)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only the left button arms a drag, yet presses of the other buttons are consumed too.
        if (mouse->button() == Qt::LeftButton) {
            m_pressed = true;
            m_dragStarted = false;
            m_pressPos = mouse->position().toPoint();
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Small movements during a click must not move the window. With a drag distance of 10, a
        // press at (100, 10) and a move to (106, 14) gives 6 + 4 = 10 and starts the drag.
        // m_dragStarted limits this to one startDragging call per press, even if no release
        // arrives afterwards.
        if (m_pressed && !m_dragStarted
            && (mouse->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragStarted = true;
            m_window.startDragging();
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        return true;
    // Qt delivers the second press of a double-click as this event instead of MouseButtonPress.
    // Clearing m_pressed means that moving with the button still held does not drag the window
    // just toggled.
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            toggleMaximize();
        m_pressed = false;
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace quenli::ui::shell
