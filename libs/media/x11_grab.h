#pragma once

#include <QImage>
#include <QRect>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>

namespace quenli::media {

/// Pictures of a display's drawables (24 or 32 bits deep). Where the
/// display offers MIT-SHM and shares this machine's memory, the server
/// copies each picture into a segment both see; elsewhere (a remote
/// display) the picture comes over the connection a few rows at a time.
class X11Grabber final {
public:
    enum class Transfer { Best, Connection };

    explicit X11Grabber(xcb_connection_t *c, Transfer transfer = Transfer::Best);
    ~X11Grabber();
    X11Grabber(const X11Grabber &) = delete;
    X11Grabber &operator=(const X11Grabber &) = delete;

    /// A picture of `area` of `drawable`, or null when the display refuses
    /// it (a window not shown, an area off the screen).
    [[nodiscard]] QImage grab(xcb_drawable_t drawable, const QRect &area);
    bool sharesMemory() const { return m_shared; }

private:
    QImage grabShared(xcb_drawable_t drawable, const QRect &area);
    QImage grabOverConnection(xcb_drawable_t drawable, const QRect &area) const;
    bool holdSegment(std::size_t bytes);
    void dropSegment();

    xcb_connection_t *m_c;
    bool m_shared = false;
    xcb_shm_seg_t m_segment = 0;
    int m_id = -1;
    void *m_memory = nullptr;
    std::size_t m_size = 0;
};

} // namespace quenli::media
