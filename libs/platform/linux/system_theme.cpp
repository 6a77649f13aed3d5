#include "platform/linux/system_theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QStyleHints>

namespace quenli::platform::linuxos {
namespace {

bool probeDark()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const auto scheme = QGuiApplication::styleHints()->colorScheme();
    if (scheme != Qt::ColorScheme::Unknown)
        return scheme == Qt::ColorScheme::Dark;
#endif
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

SystemTheme::SystemTheme()
    : m_dark(probeDark())
{
    if (qApp)
        qApp->installEventFilter(this);
}

bool SystemTheme::isDark() const
{
    return m_dark;
}

bool SystemTheme::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp
        && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange)) {
        const bool dark = probeDark();
        if (dark != m_dark) {
            m_dark = dark;
            m_listeners.notify(dark);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quenli::platform::linuxos
