/*
 * Lists the screens and windows that can be shared, each with a PNG thumbnail, and turns the
 * differences between two listings into signals. Both public calls await list() and then hand the
 * result to remember(), which keeps it in m_known as the basis of the next comparison. On Windows
 * the listing runs on the calling thread; elsewhere only the screens' names and areas are read
 * there, and a worker thread does the rest over its own connection. The ids, "screen:" with a
 * position or "window:" with the native handle, are what ties a source to its earlier self.
 */
#include "media/x11_desktop_capturer.h"

#include "core/worker.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScreen>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include "media/x11_grab.h"

#include <xcb/xcb.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quenli::media {

namespace {

// xcb hands out replies allocated with malloc, which the caller must free. A failed request gives
// null, which the pointer holds without calling free.
template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

QByteArray encodedThumbnail(const QImage &grab)
{
    // A grab that failed becomes empty bytes, so the source is still listed, only without a
    // picture.
    if (grab.isNull())
        return {};
    // The smaller width wins, so a picture is never enlarged: 1920 by 1080 becomes 320 by 180,
    // while one 200 wide stays 200.
    const QImage image
        = grab.scaledToWidth(std::min(grab.width(), X11DesktopCapturer::kThumbnailWidth), Qt::SmoothTransformation);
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
    // EnumWindows returns only after the last callback, so the local list can be passed by
    // address. The lambda must capture nothing to convert to the callback type, hence the list
    // travels in the LPARAM.
    EnumWindows(
        [](HWND window, LPARAM list) -> BOOL {
            // The buffer includes the terminator, so a longer title is cut to 511 characters.
            wchar_t title[512];
            const int length = GetWindowTextW(window, title, int(std::size(title)));
            // Windows with an owner, such as dialogs, are left out.
            if (IsWindowVisible(window) && length > 0 && !GetWindow(window, GW_OWNER))
                reinterpret_cast<QList<ClientWindow> *>(list)->append(
                    { WId(window), QString::fromWCharArray(title, length) });
            // TRUE continues the enumeration, also after a window that was left out; FALSE would
            // end it there.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

/// The sources with their thumbnails, grabbed through the screens' own
/// objects, which live on this thread.
QList<DesktopSource> listSourcesHere(const QList<DesktopSource::Kind> &kinds)
{
    QList<DesktopSource> sources;
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (kinds.contains(DesktopSource::Kind::Screen)) {
        for (qsizetype i = 0; i < screens.size(); ++i) {
            QScreen *screen = screens.at(i);
            const QString name = screen->name().isEmpty() ? QStringLiteral("Screen %1").arg(i + 1) : screen->name();
            sources.append({ QStringLiteral("screen:") + QString::number(i), name, DesktopSource::Kind::Screen,
                encodedThumbnail(screen->grabWindow(0).toImage()) });
        }
    }
    // The window grabs go through the first screen's object, so there must be at least one screen.
    if (kinds.contains(DesktopSource::Kind::Window) && !screens.isEmpty()) {
        for (const ClientWindow &window : clientWindows())
            sources.append({ QStringLiteral("window:") + QString::number(window.id), window.name,
                DesktopSource::Kind::Window, encodedThumbnail(screens.first()->grabWindow(window.id).toImage()) });
    }
    return sources;
}

#else

/// The window's size, or empty when it cannot be read.
QRect windowArea(xcb_connection_t *c, xcb_window_t window)
{
    const Reply<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    // The reply's position is dropped: the area starts at the window's own corner, not at its
    // place on the desktop.
    return reply ? QRect(0, 0, reply->width, reply->height) : QRect();
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    // The 1 asks only for an atom that already exists. A name no client has used gives
    // XCB_ATOM_NONE, for which property() returns empty without asking the display.
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QByteArray property(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    if (name == XCB_ATOM_NONE)
        return {};
    // The length counts units of four bytes: 1 << 16 is 65536 units, so at most 262144 bytes are
    // read, or 65536 window ids. A property of a type other than the one asked for comes back
    // without a value, and so as empty bytes.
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

/// One display connection of its own, so that listing and grabbing can run
/// off the thread that draws the windows.
struct Display {
    Display()
    {
        int screenNumber = 0;
        c = xcb_connect(nullptr, &screenNumber);
        // xcb_connect never returns null; a failed connection is an object too and still has to be
        // disconnected. The root stays unset, which is how ok() tells.
        if (xcb_connection_has_error(c))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
        // Walks to the screen the display name selects: ":0.1" gives screen number 1, so one step.
        // Checking rem keeps the walk inside the list.
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (screens.rem)
            root = screens.data->root;
    }
    ~Display() { xcb_disconnect(c); }
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;
    bool ok() const { return root != XCB_WINDOW_NONE; }

    xcb_connection_t *c = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
};

/// The window manager's managed top-level windows, in its order.
QList<ClientWindow> clientWindows(const Display &display)
{
    QList<ClientWindow> windows;
    xcb_connection_t *c = display.c;
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const xcb_atom_t netName = atom(c, "_NET_WM_NAME");
    const QByteArray list = property(c, display.root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    // The property's bytes are an array of 32-bit window ids, so 12 bytes make three windows. An
    // empty property makes the loop run zero times.
    const auto *ids = reinterpret_cast<const xcb_window_t *>(list.constData());
    for (qsizetype i = 0; i < qsizetype(list.size() / sizeof(xcb_window_t)); ++i) {
        QString name = QString::fromUtf8(property(c, ids[i], netName, utf8));
        // The older WM_NAME is asked for only when there is no UTF-8 name; its STRING type is
        // Latin-1, hence the other conversion.
        if (name.isEmpty())
            name = QString::fromLatin1(property(c, ids[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
        windows.append({ ids[i], name });
    }
    return windows;
}

/// What the window system says of a screen, read where its objects live.
struct ScreenArea {
    QString name;
    QRect pixels;
};

/// The sources with their thumbnails: display round trips, grabs and PNG
/// encoding, on a worker thread.
QList<DesktopSource> listSources(const QList<ScreenArea> &screens, const QList<DesktopSource::Kind> &kinds)
{
    QList<DesktopSource> sources;
    // Declared before the grabber that uses its connection: locals are destroyed in reverse order,
    // so the connection closes last.
    const Display display;
    X11Grabber grabber(display.c);
    if (kinds.contains(DesktopSource::Kind::Screen)) {
        for (qsizetype i = 0; i < screens.size(); ++i) {
            // Screens come from the caller's list, so they are offered even without a display
            // connection, with an empty thumbnail. Windows can only be found through the
            // connection.
            const QImage picture = display.ok() ? grabber.grab(display.root, screens.at(i).pixels) : QImage();
            sources.append({ QStringLiteral("screen:") + QString::number(i), screens.at(i).name,
                DesktopSource::Kind::Screen, encodedThumbnail(picture) });
        }
    }
    if (kinds.contains(DesktopSource::Kind::Window) && display.ok()) {
        for (const ClientWindow &window : clientWindows(display))
            sources.append(
                { QStringLiteral("window:") + QString::number(window.id), window.name, DesktopSource::Kind::Window,
                    encodedThumbnail(grabber.grab(window.id, windowArea(display.c, window.id))) });
    }
    return sources;
}

// Must run on the thread of the QScreen objects. It copies what the worker needs into plain
// values, so the worker never touches a QScreen.
QList<ScreenArea> screenAreas()
{
    QList<ScreenArea> areas;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QScreen *screen = screens.at(i);
        const qreal ratio = screen->devicePixelRatio();
        const QRect area = screen->geometry();
        areas.append({ screen->name().isEmpty() ? QStringLiteral("Screen %1").arg(i + 1) : screen->name(),
            QRect(area.topLeft() * ratio, area.size() * ratio) });
    }
    return areas;
}
#endif

} // namespace

QCoro::Task<QList<DesktopSource>> X11DesktopCapturer::list(QList<DesktopSource::Kind> kinds) const
{
#ifdef Q_OS_WIN
    co_return listSourcesHere(kinds);
#else
    // The screens are read here; everything that waits on the display runs elsewhere.
    const QList<ScreenArea> screens = screenAreas();
    // Named: GCC 12 destroys a temporary of a co_await expression twice.
    QFuture<QList<DesktopSource>> listing = core::runOnWorker([screens, kinds] { return listSources(screens, kinds); });
    // Nothing from here on uses a member, so the listing can complete even if the capturer is
    // deleted meanwhile; the callers check for that before they touch m_known.
    const QList<DesktopSource> sources = co_await listing;
    co_return sources;
#endif
}

// Replaces just the kinds that were listed. With two screens and three windows known, a listing of
// windows that finds four leaves two screens and four windows.
void X11DesktopCapturer::remember(const QList<DesktopSource::Kind> &kinds, const QList<DesktopSource> &sources)
{
    m_known.removeIf([&kinds](const DesktopSource &source) { return kinds.contains(source.kind); });
    m_known.append(sources);
}

QCoro::Task<QList<DesktopSource>> X11DesktopCapturer::getSources(QList<DesktopSource::Kind> kinds)
{
    // Taken before the wait, since the capturer may be deleted during it. The caller then still
    // gets its sources, but nothing is remembered.
    const QPointer<X11DesktopCapturer> self(this);
    const QList<DesktopSource> sources = co_await list(kinds);
    if (!self)
        co_return sources;
    // No signals are sent here, yet this resets the basis of comparison: updateSources() will not
    // announce these sources as added.
    remember(kinds, sources);
    co_return sources;
}

QCoro::Task<> X11DesktopCapturer::updateSources(QList<DesktopSource::Kind> kinds)
{
    const QPointer<X11DesktopCapturer> self(this);
    const QList<DesktopSource> now = co_await list(kinds);
    if (!self)
        co_return;
    const auto findIn = [](const QList<DesktopSource> &sources, const QString &id) {
        return std::find_if(sources.begin(), sources.end(), [&id](const DesktopSource &s) { return s.id == id; });
    };
    // Only the kinds looked at again can have changed.
    for (const DesktopSource &old : std::as_const(m_known)) {
        // Without the test of the kind, a refresh of windows alone would report each known screen
        // as removed, as `now` holds no screens.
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
    // Has to follow both loops, which compare with the previous listing; done earlier, no
    // difference would be found.
    remember(kinds, now);
    co_return;
}

} // namespace quenli::media
