#include "ui/messages/image_viewer.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "ui/kit/network_image_cache.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/messages/row_glyphs.h"
#include "utils/friendly_error.h"

#include <QAbstractButton>
#include <QCoroFuture>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

namespace quenli::ui::messages {

namespace {

constexpr int kSide = 16;
constexpr int kAreaTop = 56;
constexpr int kButtonSize = 40;
constexpr int kToolbarTop = 8;
constexpr double kBackdropOpacity = 0.87;
constexpr double kWheelStep = 1.1;

enum class Glyph { ZoomIn, Reset, Download, Close };

void paintGlyph(QPainter &p, Glyph glyph, const QRectF &box)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF c = box.center();
    const double r = box.width() / 2;
    switch (glyph) {
    case Glyph::ZoomIn:
    case Glyph::Reset: {
        const QPointF lens(c.x() - r * 0.15, c.y() - r * 0.15);
        p.drawEllipse(lens, r * 0.6, r * 0.6);
        p.drawLine(lens + QPointF(r * 0.45, r * 0.45), QPointF(c.x() + r * 0.85, c.y() + r * 0.85));
        p.drawLine(lens - QPointF(r * 0.3, 0), lens + QPointF(r * 0.3, 0));
        if (glyph == Glyph::ZoomIn)
            p.drawLine(lens - QPointF(0, r * 0.3), lens + QPointF(0, r * 0.3));
        break;
    }
    case Glyph::Download:
        p.drawLine(QPointF(c.x(), box.top() + r * 0.2), QPointF(c.x(), c.y() + r * 0.4));
        p.drawLine(QPointF(c.x() - r * 0.4, c.y()), QPointF(c.x(), c.y() + r * 0.4));
        p.drawLine(QPointF(c.x() + r * 0.4, c.y()), QPointF(c.x(), c.y() + r * 0.4));
        p.drawLine(QPointF(box.left() + r * 0.2, box.bottom() - r * 0.2),
            QPointF(box.right() - r * 0.2, box.bottom() - r * 0.2));
        break;
    case Glyph::Close:
        p.drawLine(box.topLeft() + QPointF(r * 0.3, r * 0.3), box.bottomRight() - QPointF(r * 0.3, r * 0.3));
        p.drawLine(box.topRight() + QPointF(-r * 0.3, r * 0.3), box.bottomLeft() + QPointF(r * 0.3, -r * 0.3));
        break;
    }
    p.restore();
}

/// A 40 × 40 square with a white glyph; the whole square takes the click.
class ToolbarButton final : public QAbstractButton {
public:
    ToolbarButton(Glyph glyph, const QString &name, const QString &tip, QWidget *parent)
        : QAbstractButton(parent)
        , m_glyph(glyph)
    {
        setObjectName(name);
        setToolTip(tip);
        setAccessibleName(tip);
        setFixedSize(kButtonSize, kButtonSize);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (underMouse()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 30));
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        paintGlyph(p, m_glyph, QRectF(8, 8, 24, 24));
    }
    void enterEvent(QEnterEvent *event) override
    {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    Glyph m_glyph;
};

/// The file name in light text on one line; clicks pass to the backdrop.
class FileNameLine final : public QWidget {
public:
    FileNameLine(const QString &name, QWidget *parent)
        : QWidget(parent)
        , m_name(name)
    {
        setObjectName(QStringLiteral("imageViewer.fileName"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont font = this->font();
        font.setPixelSize(14);
        setFont(font);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(QColor(255, 255, 255, 230));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(font()).elidedText(m_name, Qt::ElideRight, width()));
    }

private:
    QString m_name;
};

/// The ring that stands in for the download button while a download runs.
class BusyRing final : public QWidget {
public:
    explicit BusyRing(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("imageViewer.downloading"));
        setFixedSize(kButtonSize, kButtonSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintRing(p, QRectF(rect()).center(), 9, Qt::white);
    }
};

void paintBrokenImage(QPainter &p, QPointF centre)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 150), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QRectF frame(centre.x() - 24, centre.y() - 20, 48, 40);
    QPainterPath torn;
    torn.moveTo(frame.left() + 20, frame.top());
    torn.lineTo(frame.topLeft());
    torn.lineTo(frame.bottomLeft());
    torn.lineTo(frame.left() + 28, frame.bottom());
    torn.lineTo(frame.left() + 22, frame.top() + 24);
    torn.lineTo(frame.left() + 28, frame.top() + 12);
    torn.closeSubpath();
    p.drawPath(torn);
    QPainterPath rest;
    rest.moveTo(frame.left() + 26, frame.top());
    rest.lineTo(frame.topRight());
    rest.lineTo(frame.bottomRight());
    rest.lineTo(frame.left() + 34, frame.bottom());
    rest.lineTo(frame.left() + 28, frame.top() + 24);
    rest.lineTo(frame.left() + 34, frame.top() + 12);
    rest.closeSubpath();
    p.drawPath(rest);
    p.restore();
}

} // namespace

void writeDownload(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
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
    viewer->QWidget::show();
    viewer->raise();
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
    , m_name(new FileNameLine(fileName, this))
    , m_zoomIn(new ToolbarButton(Glyph::ZoomIn, QStringLiteral("imageViewer.zoomIn"), QStringLiteral("Zoom in"), this))
    , m_reset(new ToolbarButton(Glyph::Reset, QStringLiteral("imageViewer.reset"), QStringLiteral("Reset zoom"), this))
    , m_download(
          new ToolbarButton(Glyph::Download, QStringLiteral("imageViewer.download"), QStringLiteral("Download"), this))
    , m_downloadBusy(new BusyRing(this))
    , m_close(new ToolbarButton(Glyph::Close, QStringLiteral("imageViewer.close"), QStringLiteral("Close"), this))
{
    setObjectName(QStringLiteral("imageViewer"));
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
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        // A fade without duration may end without telling its last value.
        m_opacity->setOpacity(m_fade->endValue().toDouble());
        if (!m_closing)
            return;
        emit removed();
        deleteLater();
    });
    connect(m_zoomIn, &QAbstractButton::clicked, this, &ImageViewer::zoomIn);
    connect(m_reset, &QAbstractButton::clicked, this, &ImageViewer::resetZoom);
    connect(m_download, &QAbstractButton::clicked, this, &ImageViewer::download);
    connect(m_close, &QAbstractButton::clicked, this, &ImageViewer::startClose);
    if (m_services.images)
        connect(m_services.images, &kit::NetworkImageCache::settled, this, [this](const QUrl &url) {
            if (url == m_displayUrl)
                update();
        });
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
    const QString address = co_await fullSize;
    if (!guard || guard->m_closing || address.isEmpty())
        co_return;
    const QUrl url(address);
    if (m_services.images) {
        try {
            auto load = m_services.images->load(url);
            co_await load;
        } catch (...) {
            // The swap happens all the same; a broken picture shows its glyph.
        }
    }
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
    setGeometry(0, kTopBand, page->width(), std::max(0, page->height() - kTopBand));
}

void ImageViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOutToolbar();
}

void ImageViewer::layOutToolbar()
{
    int x = width() - kSide;
    const auto place = [&](QWidget *widget) {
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
    core::detach(*m_services.zone, runDownload(this, m_services, m_displayUrl, m_fileName));
}

QCoro::Task<> ImageViewer::runDownload(
    QPointer<ImageViewer> viewer, ImageViewerServices services, QUrl url, QString fileName)
{
    // Runs on after the viewer closes: the save dialog still opens, a failure is told nobody.
    std::optional<QString> failure;
    try {
        if (!services.download || !services.chooseSavePath)
            throw core::PlainError(QStringLiteral("Download failed"));
        auto get = services.download(url);
        const QByteArray bytes = co_await get;
        const DownloadTarget target = downloadTargetFor(fileName);
        auto choose = services.chooseSavePath(target);
        const QString path = co_await choose;
        if (!path.isEmpty())
            writeDownload(path, bytes);
    } catch (...) {
        failure = utils::friendlyError(std::current_exception());
    }
    if (!viewer)
        co_return;
    if (failure)
        kit::showQuenliSnackBar(viewer, *failure);
    viewer->setDownloading(false);
}

void ImageViewer::startClose()
{
    if (m_closing)
        return;
    m_closing = true;
    // Read first: setting the ends moves the animation's value, and the opacity with it.
    const double from = m_opacity->opacity();
    m_fade->stop();
    m_fade->setStartValue(from);
    m_fade->setEndValue(0.0);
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
    setViewTransform(m_transform * QTransform::fromTranslate(delta.x(), delta.y()));
}

void ImageViewer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_panning)
        unsetCursor();
    m_panning = false;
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
    const double steps = event->angleDelta().y() / 120.0;
    const double target = std::clamp(scale * std::pow(kWheelStep, steps), 0.5, 5.0);
    const double f = target / scale;
    // About the pointer, in the area's coordinates.
    const QPointF at = event->position() - QPointF(area.topLeft());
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
            paintBrokenImage(p, QRectF(area).center());
        else
            paintRing(p, QRectF(area).center(), 14, Qt::white);
        return;
    }
    p.save();
    p.setClipRect(area);
    p.translate(area.topLeft());
    p.setTransform(m_transform, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(fittedRect(), image);
    p.restore();
}

} // namespace quenli::ui::messages
