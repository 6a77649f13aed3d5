#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QSize>

#include <optional>

namespace quenli::ui::voice {

/// What a tile shows of one video frame.
struct TilePictureRequest {
    QImage frame;
    QSize size;
    /// The own camera shows as in a mirror.
    bool mirror = false;
    double saturation = 1.0;
};

/// The frame scaled to the size, mirrored when asked and colour corrected.
QImage tilePicture(const TilePictureRequest &request);

/// Makes a tile's pictures on a worker thread, one at a time: a frame that
/// comes while one is being made waits in place of the one waiting before,
/// so a busy machine drops frames instead of queueing them.
class TilePictures final : public QObject {
    Q_OBJECT
public:
    explicit TilePictures(QObject *parent = nullptr);
    ~TilePictures() override;

    void request(TilePictureRequest request);
    /// The latest picture made; null until the first.
    const QImage &picture() const { return m_picture; }
    /// Forgets the picture; what is being made is thrown away.
    void clear();

signals:
    void ready();

private:
    void startNext();

    QFutureWatcher<QImage> m_watcher;
    std::optional<TilePictureRequest> m_waiting;
    QImage m_picture;
    bool m_discard = false;
};

} // namespace quenli::ui::voice
