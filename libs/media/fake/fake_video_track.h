#pragma once

#include "media/track.h"

#include <QColor>
#include <QPointer>
#include <QSize>

namespace quenli::media::fake {

/// A video track that shows solid colours; what a published track shows
/// reaches its subscribed copies in the other rooms too.
class FakeVideoTrack final : public LocalVideoTrack {
    Q_OBJECT
public:
    explicit FakeVideoTrack(QString sid, ScreenShareCaptureOptions capture = {});

    QString sid() const override { return m_sid; }
    ScreenShareCaptureOptions captureOptions() const override { return m_capture; }

    /// Emits one frame of `colour` here and on every subscribed copy.
    void showColour(const QColor &colour, QSize size = QSize(16, 9));
    void addCopy(FakeVideoTrack *copy) { m_copies.append(copy); }

private:
    QString m_sid;
    ScreenShareCaptureOptions m_capture;
    QList<QPointer<FakeVideoTrack>> m_copies;
};

} // namespace quenli::media::fake
