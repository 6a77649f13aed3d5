/*
 * Answers each query about displays and the pointer straight from Qt, caching nothing, so a screen
 * change shows in the next call.
 */
#include "platform/linux/screens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace quenli::platform::linuxos {
namespace {

ScreenInfo infoOf(const QScreen *screen)
{
    // Without a primary screen Qt returns null, and primary() then yields a default ScreenInfo.
    if (!screen)
        return {};
    return { screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio() };
}

} // namespace

QList<ScreenInfo> Screens::screens() const
{
    QList<ScreenInfo> out;
    const auto all = QGuiApplication::screens();
    for (const QScreen *screen : all)
        out.append(infoOf(screen));
    return out;
}

ScreenInfo Screens::primary() const
{
    return infoOf(QGuiApplication::primaryScreen());
}

QPoint Screens::cursorPosition() const
{
    return QCursor::pos();
}

} // namespace quenli::platform::linuxos
