#pragma once

#include "ui/messages/image_viewer_rules.h"

#include <QCoroTask>
#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QTransform>
#include <QUrl>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QGraphicsOpacityEffect;

namespace quenli::core {
class ErrorZone;
}

namespace quenli::ui::kit {
class NetworkImageCache;
}

namespace quenli::ui::messages {

/// What the viewer loads and saves through.
struct ImageViewerServices {
    kit::NetworkImageCache *images = nullptr;
    /// The bytes at an address; fails with "Download failed" for a status other than 200.
    std::function<QCoro::Task<QByteArray>(QUrl url)> download;
    /// Asks where to save a download; empty when the user cancelled.
    std::function<QCoro::Task<QString>(DownloadTarget target)> chooseSavePath;
    /// Where a failed full-size address ends up.
    core::ErrorZone *zone = nullptr;
    std::chrono::milliseconds fade { 200 };
};

/// An image over the page: a dark backdrop with the picture fitted in it,
/// zoomed and panned by buttons, the wheel and dragging, and a toolbar with
/// the file name and zoom in, reset, download and close. It leaves the
/// band at the top of the page (the title bar) free, fades in and out, and
/// closes by Escape, the close button or a click on the backdrop.
class ImageViewer final : public QWidget {
    Q_OBJECT
public:
    /// The band at the top of the page the viewer leaves to the page.
    static constexpr int kTopBand = 32;

    /// Shows `firstUrl` over the page of `context` at once and swaps in the
    /// address `fullSize` gives once it has loaded.
    static ImageViewer *show(QWidget *context, const QString &firstUrl, const QString &fileName,
        QFuture<QString> fullSize, ImageViewerServices services);

    QString displayUrl() const { return m_displayUrl.toString(); }
    QTransform viewTransform() const { return m_transform; }
    /// Sets the transform as a gesture would.
    void setViewTransform(const QTransform &transform);
    bool isZoomed() const { return m_zoomed; }
    bool isDownloading() const { return m_downloading; }
    bool isClosing() const { return m_closing; }
    /// Where the fade stands: 0 hidden, 1 fully shown.
    double opacity() const;
    /// Where the picture may be shown, in the viewer's coordinates.
    QRect imageArea() const;

    void zoomIn();
    void resetZoom();
    void download();
    /// Fades out, then removes the viewer; a second call does nothing.
    void startClose();

signals:
    /// Just before the viewer deletes itself.
    void removed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    ImageViewer(QWidget *page, const QString &firstUrl, const QString &fileName, ImageViewerServices services);

    void placeOnPage();
    void layOutToolbar();
    void updateToolbar();
    void setDownloading(bool downloading);
    /// The picture's rect in the image area before the view transform.
    QRectF fittedRect() const;
    [[nodiscard]] QCoro::Task<> swapInFullSize(QFuture<QString> fullSize);
    [[nodiscard]] static QCoro::Task<> runDownload(
        QPointer<ImageViewer> viewer, ImageViewerServices services, QUrl url, QString fileName);

    ImageViewerServices m_services;
    QString m_fileName;
    QUrl m_displayUrl;
    QTransform m_transform;
    bool m_zoomed = false;
    bool m_downloading = false;
    bool m_closing = false;
    QGraphicsOpacityEffect *m_opacity;
    QVariantAnimation *m_fade;
    QWidget *m_name;
    QAbstractButton *m_zoomIn;
    QAbstractButton *m_reset;
    QAbstractButton *m_download;
    QWidget *m_downloadBusy;
    QAbstractButton *m_close;
    /// A press on the backdrop closes on its release; one on the picture pans.
    bool m_pressedOnBackdrop = false;
    bool m_panning = false;
    QPointF m_lastPan;
    /// Gets the keyboard focus back when the viewer goes.
    QPointer<QWidget> m_focusBefore;
};

/// Writes `bytes` to `path` through a temporary file and a rename, so a
/// failed write never leaves a part of the file; throws when it cannot.
void writeDownload(const QString &path, const QByteArray &bytes);

} // namespace quenli::ui::messages
