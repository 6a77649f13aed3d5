#pragma once

#include "media/desktop_capturer.h"

#include <QList>

namespace quenli::media {

/// The screens (from the window system) and the top-level windows (from
/// the window manager's client list) of an X11 display, with thumbnails
/// grabbed from the display through a connection of its own, off the thread
/// that asks. Without a display there are no windows, and a grab the
/// display refuses leaves the thumbnail empty.
class X11DesktopCapturer final : public DesktopCapturer {
    Q_OBJECT
public:
    [[nodiscard]] QCoro::Task<QList<DesktopSource>> getSources(QList<DesktopSource::Kind> kinds) override;
    [[nodiscard]] QCoro::Task<> updateSources(QList<DesktopSource::Kind> kinds) override;

    /// Thumbnails are at most this wide.
    static constexpr int kThumbnailWidth = 320;

private:
    /// Lists and grabs on a worker thread; the caller's thread only waits.
    [[nodiscard]] QCoro::Task<QList<DesktopSource>> list(QList<DesktopSource::Kind> kinds) const;
    void remember(const QList<DesktopSource::Kind> &kinds, const QList<DesktopSource> &sources);

    QList<DesktopSource> m_known;
};

} // namespace quenli::media
