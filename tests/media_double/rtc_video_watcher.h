#pragma once

#include "media_double/node_script.h"

#include <QColor>
#include <QList>
#include <QUrl>

namespace quenli::testing {

/// A real client of the media server (@livekit/rtc-node through
/// tests/media_double/rtc_video_watch.js) that reports the video it receives and
/// the video publications that end. Reports arrive while the event loop runs.
class RtcVideoWatcher {
public:
    struct Video {
        QString from;
        /// "camera" or "screen_share".
        QString source;
        int width = 0;
        int height = 0;
        /// The mean colour of the middle of a decoded frame.
        QColor colour;
    };
    struct Ended {
        QString from;
        QString source;
        bool operator==(const Ended &) const = default;
    };

    RtcVideoWatcher();

    /// Joins with `token`; true once in the room.
    bool start(const QUrl &url, const QString &token);
    /// The first video of `from` from `source`, or null when none came yet.
    const Video *video(const QString &from, const QString &source) const;
    const QList<Video> &videos() const { return m_videos; }
    const QList<Ended> &ended() const { return m_ended; }
    /// What it wrote to standard error.
    QString log();

private:
    void read(const QByteArray &line);

    NodeScript m_script;
    bool m_watching = false;
    QList<Video> m_videos;
    QList<Ended> m_ended;
};

} // namespace quenli::testing
