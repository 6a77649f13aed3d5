#pragma once

#include "media_double/node_script.h"

#include <QSize>
#include <QUrl>

namespace quenli::testing {

/// A real client of the media server (@livekit/rtc-node through
/// tests/media_double/rtc_video.js) that publishes a camera of solid colour.
class RtcVideoClient {
public:
    /// Joins with `token` and publishes frames of `size` in `colour` ("red",
    /// "green" or "blue"); true once it is published.
    bool publish(const QUrl &url, const QString &token, QSize size, const QString &colour);
    /// The same with scrolling colour bars, a picture that keeps a decoder busy.
    bool publishMoving(const QUrl &url, const QString &token, QSize size);
    /// True once the frames it sends have the new colour.
    bool setColour(const QString &colour);
    /// What it wrote to standard error.
    QString log() { return m_script.log(); }

private:
    bool start(const QUrl &url, const QString &token, QSize size, const QStringList &more);

    NodeScript m_script;
};

} // namespace quenli::testing
