/*
 * Turns video frames into tile pictures on a worker, with at most one job running and one request
 * waiting. A request starts at once when idle; otherwise the finished handler stores the running
 * job's result, emits ready and starts whatever waits.
 */
#include "ui/voice/tile_pictures.h"

#include "core/worker.h"
#include "ui/voice/colour_correction.h"

namespace quenli::ui::voice {

QImage tilePicture(const TilePictureRequest &request)
{
    if (request.frame.isNull() || request.size.isEmpty())
        return {};
    const QImage scaled = request.frame.scaled(request.size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return colourCorrected(
        request.mirror ? scaled.mirrored(true, false) : scaled, desaturationMatrix(request.saturation));
}

TilePictures::TilePictures(QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<QImage>::finished, this, [this] {
        // Clearing during a job marks that job's result for dropping. The flag is reset here, so a
        // request made after the clear still gets its picture.
        if (!std::exchange(m_discard, false)) {
            m_picture = m_watcher.result();
            emit ready();
        }
        startNext();
    });
}

// The job holds copies of its frame only: it may finish after this.
TilePictures::~TilePictures() = default;

void TilePictures::request(TilePictureRequest request)
{
    m_waiting = std::move(request);
    if (!m_watcher.isRunning())
        startNext();
}

void TilePictures::clear()
{
    m_picture = QImage();
    m_waiting.reset();
    if (m_watcher.isRunning())
        m_discard = true;
}

void TilePictures::startNext()
{
    if (!m_waiting)
        return;
    m_watcher.setFuture(
        core::runOnWorker([request = *std::exchange(m_waiting, std::nullopt)] { return tilePicture(request); }));
}

} // namespace quenli::ui::voice
