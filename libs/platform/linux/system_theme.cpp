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

int SystemTheme::addListener(std::function<void(bool)> listener)
{
    m_listeners.append({ ++m_nextToken, std::move(listener) });
    return m_nextToken;
}

void SystemTheme::removeListener(int token)
{
    m_listeners.removeIf([token](const auto &entry) { return entry.first == token; });
}

bool SystemTheme::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp
        && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange)) {
        const bool dark = probeDark();
        if (dark != m_dark) {
            m_dark = dark;
            const auto listeners = m_listeners;
            for (const auto &entry : listeners)
                entry.second(dark);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quenli::platform::linuxos
