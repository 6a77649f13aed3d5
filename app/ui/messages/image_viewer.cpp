/*
 * Shows one picture over a page, lets the user zoom, pan and download it, and removes itself after
 * a fade. The picture is first fitted to the image area and then moved by m_transform; buttons,
 * wheel and dragging all change that through setViewTransform, which keeps the reset button in
 * step. Two coroutines, one for the full-size address and one for the download, may outlast the
 * widget, so they reach it through a QPointer after waiting. m_closing is set once and not
 * cleared: from then on the end of the fade means removal.
 */
#include "ui/messages/image_viewer.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "ui/kit/network_image_cache.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/messages/image_viewer_parts_p.h"
#include "ui/messages/row_glyphs.h"
#include "utils/friendly_error.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroFuture>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

namespace quenli::ui::messages {

namespace {

using detail::Glyph;
using detail::kButtonSize;

constexpr int kSide = 16;
constexpr int kAreaTop = 56;
constexpr int kToolbarTop = 8;
constexpr double kBackdropOpacity = 0.87;
constexpr double kWheelStep = 1.1;

} // namespace

void writeDownload(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // The steps run in order and stop at the first failure; a short write counts as one. Without
    // commit() nothing appears under `path`, and QSaveFile drops its temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw core::PlainError(QStringLiteral("The file could not be saved."));
}

ImageViewer *ImageViewer::show(QWidget *context, const QString &firstUrl, const QString &fileName,
    QFuture<QString> fullSize, ImageViewerServices services)
{
    kit::OverlayLayer *layer = kit::overlayLayerFor(context);
    QWidget *page = layer ? layer->page() : context->window();
    auto *viewer = new ImageViewer(page, firstUrl, fileName, std::move(services));
    if (layer)
        layer->addFloating(viewer);
    // Qualified because the static show() hides the inherited one.
    viewer->QWidget::show();
    viewer->raise();
    // Without a zone the full-size address is not awaited and the first picture stays.
    if (viewer->m_services.zone)
        core::detach(*viewer->m_services.zone, viewer->swapInFullSize(std::move(fullSize)));
    return viewer;
}

ImageViewer::ImageViewer(QWidget *page, const QString &firstUrl, const QString &fileName, ImageViewerServices services)
    : QWidget(page)
    , m_services(std::move(services))
    , m_fileName(fileName)
    , m_displayUrl(firstUrl)
    , m_opacity(new QGraphicsOpacityEffect(this))
    , m_fade(new QVariantAnimation(this))
    , m_name(new detail::FileNameLine(fileName, this))
    , m_zoomIn(new detail::ToolbarButton(
          Glyph::ZoomIn, QStringLiteral("imageViewer.zoomIn"), QStringLiteral("Zoom in"), this))
    , m_reset(new detail::ToolbarButton(
          Glyph::Reset, QStringLiteral("imageViewer.reset"), QStringLiteral("Reset zoom"), this))
    , m_download(new detail::ToolbarButton(
          Glyph::Download, QStringLiteral("imageViewer.download"), QStringLiteral("Download"), this))
    , m_downloadBusy(new detail::BusyRing(this))
    , m_close(
          new detail::ToolbarButton(Glyph::Close, QStringLiteral("imageViewer.close"), QStringLiteral("Close"), this))
{
    setObjectName(QStringLiteral("imageViewer"));
    // Read before the viewer takes the focus, or there would be nothing to give back.
    m_focusBefore = QApplication::focusWidget();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_opacity->setOpacity(0);
    setGraphicsEffect(m_opacity);
    m_fade->setObjectName(QStringLiteral("imageViewer.fade"));
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(int(m_services.fade.count()));
    connect(m_fade, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { m_opacity->setOpacity(value.toDouble()); });
    // Runs after the fade-in as well as the fade-out; m_closing tells them apart.
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        // A fade without duration may end without telling its last value.
        m_opacity->setOpacity(m_fade->endValue().toDouble());
        if (!m_closing)
            return;
        emit removed();
        if (m_focusBefore)
            m_focusBefore->setFocus(Qt::OtherFocusReason);
        deleteLater();
    });
    connect(m_zoomIn, &QAbstractButton::clicked, this, &ImageViewer::zoomIn);
    connect(m_reset, &QAbstractButton::clicked, this, &ImageViewer::resetZoom);
    connect(m_download, &QAbstractButton::clicked, this, &ImageViewer::download);
    connect(m_close, &QAbstractButton::clicked, this, &ImageViewer::startClose);
    // A settled load, good or bad, replaces the ring with the picture or the broken sign. Other
    // addresses in the cache cause no repaint.
    if (m_services.images)
        connect(m_services.images, &kit::NetworkImageCache::settled, this, [this](const QUrl &url) {
            if (url == m_displayUrl)
                update();
        });
    // A child does not follow its parent's size by itself, so the page's resize events are
    // watched.
    page->installEventFilter(this);
    placeOnPage();
    updateToolbar();
    m_fade->start();
    // The keyboard focus once the first frame is up, so Escape reaches the viewer.
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

QCoro::Task<> ImageViewer::swapInFullSize(QFuture<QString> fullSize)
{
    QPointer<ImageViewer> guard(this);
    // A failed future is not caught here: it leaves the coroutine for the zone, and the first
    // picture stays.
    const QString address = co_await fullSize;
    if (!guard || guard->m_closing || address.isEmpty())
        co_return;
    const QUrl url(address);
    if (m_services.images) {
        try {
            // Loading comes before the change of address, so what is on show is not replaced by a
            // ring in the meantime.
            auto load = m_services.images->load(url);
            co_await load;
        } catch (...) {
            // The swap happens all the same; a broken picture shows its glyph.
        }
    }
    // Asked again, since the viewer may have gone or begun to close during the load.
    if (!guard || guard->m_closing)
        co_return;
    m_displayUrl = url;
    update();
}

bool ImageViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placeOnPage();
    return QWidget::eventFilter(watched, event);
}

void ImageViewer::placeOnPage()
{
    const QWidget *page = parentWidget();
    // A page of 800 x 600 gives a viewer of 800 x 568 at y = 32.
    setGeometry(0, kTopBand, page->width(), std::max(0, page->height() - kTopBand));
}

void ImageViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOutToolbar();
}

// Places the visible buttons from right to left, `x` being the left edge of the last one. At a
// width of 800 with the reset button hidden, close lands at 744, download at 704 and zoom in at
// 664, which leaves the name 640 pixels. The download button and its ring share a slot, as one of
// them is hidden.
void ImageViewer::layOutToolbar()
{
    int x = width() - kSide;
    const auto place = [&](QWidget *widget) {
        // Not isVisible(), which is false for every child until the viewer itself is shown.
        if (!widget->isVisibleTo(this))
            return;
        x -= kButtonSize;
        widget->move(x, kToolbarTop);
    };
    place(m_close);
    place(m_download);
    place(m_downloadBusy);
    place(m_reset);
    place(m_zoomIn);
    m_name->setGeometry(kSide, kToolbarTop, std::max(0, x - kSide - 8), kButtonSize);
}

void ImageViewer::updateToolbar()
{
    m_reset->setVisible(m_zoomed);
    m_download->setVisible(!m_downloading);
    m_downloadBusy->setVisible(m_downloading);
    layOutToolbar();
}

QRect ImageViewer::imageArea() const
{
    return QRect(kSide, kAreaTop, std::max(0, width() - 2 * kSide), std::max(0, height() - kAreaTop - kSide));
}

QRectF ImageViewer::fittedRect() const
{
    const QRect area = imageArea();
    const QImage image = m_services.images ? m_services.images->image(m_displayUrl) : QImage();
    if (image.isNull() || area.isEmpty())
        return {};
    // Scales up as well as down: a 100 x 50 picture in a 768 x 496 area becomes 768 x 384, set 56
    // pixels down. The rect counts from the area's corner, not the widget's.
    const QSizeF size = QSizeF(image.size()).scaled(QSizeF(area.size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
}

double ImageViewer::opacity() const
{
    return m_opacity->opacity();
}

void ImageViewer::setViewTransform(const QTransform &transform)
{
    m_transform = transform;
    const bool zoomed = messages::isZoomed(transform);
    // The toolbar is laid out again just when the zoomed state flips, not on each step of a drag.
    if (zoomed != m_zoomed) {
        m_zoomed = zoomed;
        updateToolbar();
    }
    update();
}

void ImageViewer::zoomIn()
{
    setViewTransform(zoomedIn(m_transform, QSizeF(imageArea().size())));
}

void ImageViewer::resetZoom()
{
    setViewTransform(QTransform());
}

void ImageViewer::setDownloading(bool downloading)
{
    m_downloading = downloading;
    updateToolbar();
}

void ImageViewer::download()
{
    if (m_downloading)
        return;
    setDownloading(true);
    if (!m_services.zone) {
        setDownloading(false);
        return;
    }
    // Everything is handed over by value, so the coroutine does not depend on the viewer's
    // members. The address is the one on show at the click, be it the first or the full-size one.
    core::detach(*m_services.zone, runDownload(this, m_services, m_displayUrl, m_fileName));
}

QCoro::Task<> ImageViewer::runDownload(
    QPointer<ImageViewer> viewer, ImageViewerServices services, QUrl url, QString fileName)
{
    // Runs on after the viewer closes: the save dialog still opens, a failure is told nobody.
    std::optional<QString> failure;
    try {
        // Thrown inside the try, so a missing service is reported like any failed download.
        if (!services.download || !services.chooseSavePath)
            throw core::PlainError(QStringLiteral("Download failed"));
        auto get = services.download(url);
        const QByteArray bytes = co_await get;
        const DownloadTarget target = downloadTargetFor(fileName);
        auto choose = services.chooseSavePath(target);
        const QString path = co_await choose;
        // A cancelled dialog writes nothing and is no failure.
        if (!path.isEmpty())
            writeDownload(path, bytes);
    } catch (...) {
        failure = utils::friendlyError(std::current_exception());
    }
    if (!viewer)
        co_return;
    if (failure)
        kit::showQuenliSnackBar(viewer, *failure);
    // Reached after success, cancel and failure alike, so the download button comes back each
    // time.
    viewer->setDownloading(false);
}

void ImageViewer::startClose()
{
    if (m_closing)
        return;
    m_closing = true;
    // Read first: setting the ends moves the animation's value, and the opacity with it.
    const double from = m_opacity->opacity();
    // stop() does not emit finished(), so the handler, which would now see m_closing, cannot
    // remove the viewer before it has faded out.
    m_fade->stop();
    m_fade->setStartValue(from);
    m_fade->setEndValue(0.0);
    // Shortened in proportion, to keep the pace of a full fade: closing at opacity 0.25 with a
    // fade of 200 ms takes 50 ms.
    m_fade->setDuration(int(double(m_services.fade.count()) * from));
    // A finished fade-in stands at its end; the fade-out starts from its own beginning.
    m_fade->setCurrentTime(0);
    m_fade->start();
}

void ImageViewer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        startClose();
        return;
    }
    // The page beneath hears no key while the viewer is up.
    event->accept();
}

void ImageViewer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The whole image area counts as picture here, even the margins the fitted image leaves empty.
    m_pressedOnBackdrop = !imageArea().contains(event->position().toPoint());
    m_panning = !m_pressedOnBackdrop;
    m_lastPan = event->position();
    if (m_panning)
        setCursor(Qt::ClosedHandCursor);
}

void ImageViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_panning)
        return;
    const QPointF delta = event->position() - m_lastPan;
    m_lastPan = event->position();
    // Multiplied on the right, the shift applies after the zoom, so the picture follows the
    // pointer pixel for pixel at any scale.
    setViewTransform(m_transform * QTransform::fromTranslate(delta.x(), delta.y()));
}

void ImageViewer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_panning)
        unsetCursor();
    m_panning = false;
    // Both ends of the click must lie outside the area; a press that slides onto the picture
    // closes nothing.
    const bool close = m_pressedOnBackdrop && !imageArea().contains(event->position().toPoint());
    m_pressedOnBackdrop = false;
    if (close)
        startClose();
}

void ImageViewer::wheelEvent(QWheelEvent *event)
{
    const QRect area = imageArea();
    if (!area.contains(event->position().toPoint()) || event->angleDelta().y() == 0)
        return;
    const double scale = largestScale(m_transform);
    // One notch of a common wheel is 120. Finer devices give fractions, which pow() turns into
    // smaller steps; negative values shrink.
    const double steps = event->angleDelta().y() / 120.0;
    const double target = std::clamp(scale * std::pow(kWheelStep, steps), 0.5, 5.0);
    // The factor still allowed by the limits: at scale 4.8 a notch asks for 5.28, gets 5, and f is
    // about 1.04.
    const double f = target / scale;
    // About the pointer, in the area's coordinates.
    const QPointF at = event->position() - QPointF(area.topLeft());
    // The offset holds the point under the pointer still: with f = 1.1 and x = 100 it is -10, and
    // 110 - 10 is 100 again.
    setViewTransform(m_transform * QTransform(f, 0, 0, f, at.x() - f * at.x(), at.y() - f * at.y()));
    event->accept();
}

void ImageViewer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, kBackdropOpacity));
    const QRect area = imageArea();
    const QImage image = m_services.images ? m_services.images->image(m_displayUrl) : QImage();
    if (image.isNull()) {
        const bool failed
            = !m_services.images || m_services.images->status(m_displayUrl) == kit::NetworkImageCache::Status::Failed;
        if (failed)
            detail::paintBrokenImage(p, QRectF(area).center());
        else
            paintRing(p, QRectF(area).center(), 14, Qt::white);
        return;
    }
    p.save();
    // Set before the painter is moved, so the clip is in widget coordinates and a zoomed picture
    // stays off the toolbar.
    p.setClipRect(area);
    p.translate(area.topLeft());
    // `true` combines with the translation instead of replacing it, so m_transform works from the
    // area's corner, as the wheel and zoom code assume.
    p.setTransform(m_transform, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(fittedRect(), image);
    p.restore();
}

} // namespace quenli::ui::messages
