#include "media/x11_desktop_capturer.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <xcb/xcb.h>
#endif

#include <cstdlib>
#include <cstring>
#include <memory>

namespace quenli::media {

namespace {

template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

QByteArray thumbnailOf(const QPixmap &grab)
{
    if (grab.isNull())
        return {};
    const QImage image = grab.toImage().scaledToWidth(
        std::min(grab.width(), X11DesktopCapturer::kThumbnailWidth), Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

#ifdef Q_OS_WIN

struct ClientWindow {
    WId id;
    QString name;
};

/// The visible, titled top-level windows, front to back.
QList<ClientWindow> clientWindows()
{
    QList<ClientWindow> windows;
    EnumWindows(
        [](HWND window, LPARAM list) -> BOOL {
            wchar_t title[512];
            const int length = GetWindowTextW(window, title, int(std::size(title)));
            if (IsWindowVisible(window) && length > 0 && !GetWindow(window, GW_OWNER))
                reinterpret_cast<QList<ClientWindow> *>(list)->append(
                    { WId(window), QString::fromWCharArray(title, length) });
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

#else

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QByteArray property(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    if (name == XCB_ATOM_NONE)
        return {};
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1 << 16), nullptr), &std::free);
    if (!reply || reply->type == XCB_ATOM_NONE)
        return {};
    const int length = xcb_get_property_value_length(reply.get());
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
}

struct ClientWindow {
    xcb_window_t id;
    QString name;
};

/// The window manager's managed top-level windows, in its order.
QList<ClientWindow> clientWindows()
{
    QList<ClientWindow> windows;
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return windows;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(c);
        return windows;
    }
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const xcb_atom_t netName = atom(c, "_NET_WM_NAME");
    const QByteArray list = property(c, root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    const auto *ids = reinterpret_cast<const xcb_window_t *>(list.constData());
    for (qsizetype i = 0; i < qsizetype(list.size() / sizeof(xcb_window_t)); ++i) {
        QString name = QString::fromUtf8(property(c, ids[i], netName, utf8));
        if (name.isEmpty())
            name = QString::fromLatin1(property(c, ids[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
        windows.append({ ids[i], name });
    }
    xcb_disconnect(c);
    return windows;
}

#endif

} // namespace

QList<DesktopSource> X11DesktopCapturer::list(const QList<DesktopSource::Kind> &kinds) const
{
    QList<DesktopSource> sources;
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (kinds.contains(DesktopSource::Kind::Screen)) {
        for (qsizetype i = 0; i < screens.size(); ++i) {
            QScreen *screen = screens.at(i);
            const QString name = screen->name().isEmpty() ? QStringLiteral("Screen %1").arg(i + 1) : screen->name();
            sources.append({ QStringLiteral("screen:") + QString::number(i), name, DesktopSource::Kind::Screen,
                thumbnailOf(screen->grabWindow(0)) });
        }
    }
    if (kinds.contains(DesktopSource::Kind::Window) && !screens.isEmpty()) {
        for (const ClientWindow &window : clientWindows())
            sources.append({ QStringLiteral("window:") + QString::number(window.id), window.name,
                DesktopSource::Kind::Window, thumbnailOf(screens.first()->grabWindow(window.id)) });
    }
    return sources;
}

void X11DesktopCapturer::remember(const QList<DesktopSource::Kind> &kinds, const QList<DesktopSource> &sources)
{
    m_known.removeIf([&kinds](const DesktopSource &source) { return kinds.contains(source.kind); });
    m_known.append(sources);
}

QCoro::Task<QList<DesktopSource>> X11DesktopCapturer::getSources(QList<DesktopSource::Kind> kinds)
{
    const QList<DesktopSource> sources = list(kinds);
    remember(kinds, sources);
    co_return sources;
}

QCoro::Task<> X11DesktopCapturer::updateSources(QList<DesktopSource::Kind> kinds)
{
    const QList<DesktopSource> now = list(kinds);
    const auto findIn = [](const QList<DesktopSource> &sources, const QString &id) {
        return std::find_if(sources.begin(), sources.end(), [&id](const DesktopSource &s) { return s.id == id; });
    };
    // Only the kinds looked at again can have changed.
    for (const DesktopSource &old : std::as_const(m_known)) {
        if (kinds.contains(old.kind) && findIn(now, old.id) == now.end())
            emit sourceRemoved(old);
    }
    for (const DesktopSource &source : now) {
        const auto old = findIn(m_known, source.id);
        if (old == m_known.end())
            emit sourceAdded(source);
        else if (old->thumbnail != source.thumbnail)
            emit thumbnailChanged(source.id, source.thumbnail);
    }
    remember(kinds, now);
    co_return;
}

} // namespace quenli::media
