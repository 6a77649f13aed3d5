#include "media/x11_grab.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quenli::media {

namespace {

template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

/// Rows asked of the display at a time, in memory or over the connection:
/// one request for a whole screen keeps the display server from every
/// other client while it copies megabytes, and the application's own next
/// frame (its backing store's round trip) waits on the server.
constexpr int kBandRows = 32;

bool usableDepth(uint8_t depth)
{
    return depth == 24 || depth == 32;
}

} // namespace

X11Grabber::X11Grabber(xcb_connection_t *c, Transfer transfer)
    : m_c(c)
{
    if (transfer == Transfer::Connection || xcb_connection_has_error(c))
        return;
    const xcb_query_extension_reply_t *shm = xcb_get_extension_data(c, &xcb_shm_id);
    m_shared = shm && shm->present;
}

X11Grabber::~X11Grabber()
{
    dropSegment();
}

QImage X11Grabber::grab(xcb_drawable_t drawable, const QRect &area)
{
    if (area.isEmpty())
        return {};
    if (m_shared && holdSegment(std::size_t(area.width()) * std::size_t(area.height()) * 4))
        return grabShared(drawable, area);
    return grabOverConnection(drawable, area);
}

bool X11Grabber::holdSegment(std::size_t bytes)
{
    if (m_memory && m_size >= bytes)
        return true;
    dropSegment();
    m_id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (m_id < 0) {
        m_shared = false;
        return false;
    }
    m_memory = shmat(m_id, nullptr, 0);
    if (m_memory == reinterpret_cast<void *>(-1)) {
        m_memory = nullptr;
        shmctl(m_id, IPC_RMID, nullptr);
        m_id = -1;
        m_shared = false;
        return false;
    }
    m_size = bytes;
    m_segment = xcb_generate_id(m_c);
    const Reply<xcb_generic_error_t> refused(
        xcb_request_check(m_c, xcb_shm_attach_checked(m_c, m_segment, uint32_t(m_id), 0)), &std::free);
    // Once the server holds it (or never will), the segment goes when the last one lets go.
    shmctl(m_id, IPC_RMID, nullptr);
    if (refused) {
        // A display on another machine cannot see this memory.
        m_segment = 0;
        dropSegment();
        m_shared = false;
        return false;
    }
    return true;
}

void X11Grabber::dropSegment()
{
    if (m_segment)
        xcb_shm_detach(m_c, m_segment);
    if (m_memory)
        shmdt(m_memory);
    m_segment = 0;
    m_memory = nullptr;
    m_id = -1;
    m_size = 0;
}

QImage X11Grabber::grabShared(xcb_drawable_t drawable, const QRect &area)
{
    const std::size_t stride = std::size_t(area.width()) * 4;
    // One band at a time, each answered before the next is asked, so the
    // server serves other clients in between.
    for (int top = 0; top < area.height(); top += kBandRows) {
        const int rows = std::min(kBandRows, area.height() - top);
        const Reply<xcb_shm_get_image_reply_t> reply(
            xcb_shm_get_image_reply(m_c,
                xcb_shm_get_image(m_c, drawable, int16_t(area.x()), int16_t(area.y() + top), uint16_t(area.width()),
                    uint16_t(rows), ~0U, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, uint32_t(stride * std::size_t(top))),
                nullptr),
            &std::free);
        if (!reply || !usableDepth(reply->depth) || reply->size < stride * std::size_t(rows))
            return {};
    }
    // Copied out: the segment is used again for the next picture.
    return QImage(
        static_cast<const uchar *>(m_memory), area.width(), area.height(), qsizetype(stride), QImage::Format_RGB32)
        .copy();
}

QImage X11Grabber::grabOverConnection(xcb_drawable_t drawable, const QRect &area) const
{
    QImage picture(area.size(), QImage::Format_RGB32);
    for (int top = 0; top < area.height(); top += kBandRows) {
        const int rows = std::min(kBandRows, area.height() - top);
        const Reply<xcb_get_image_reply_t> reply(
            xcb_get_image_reply(m_c,
                xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(area.x()), int16_t(area.y() + top),
                    uint16_t(area.width()), uint16_t(rows), ~0U),
                nullptr),
            &std::free);
        if (!reply || !usableDepth(reply->depth))
            return {};
        const qsizetype stride = qsizetype(area.width()) * 4;
        if (xcb_get_image_data_length(reply.get()) < stride * rows)
            return {};
        const uint8_t *data = xcb_get_image_data(reply.get());
        for (int row = 0; row < rows; ++row)
            std::memcpy(picture.scanLine(top + row), data + row * stride, size_t(stride));
    }
    return picture;
}

} // namespace quenli::media
