/*
 * Draws one source as a clickable tile and keeps its picture current. Thumbnail bytes, first from
 * the source and later from the capturer's signal, are decoded on a worker, and the finished image
 * becomes m_picture. Painting copies a cached pixmap; a change of picture, selection, theme or
 * size empties that cache, and the next paint fills it again through face().
 */
#include "ui/voice/source_tile.h"

#include "config/theme_manager.h"
#include "core/worker.h"
#include "media/desktop_capturer.h"
#include "ui/kit/image_format.h"
#include "ui/kit/text_styles.h"
#include "ui/voice/video_tile.h"
#include "ui/voice/voice_glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace quenli::ui::voice {

namespace {
// The strip under the picture: 26 pixels, taken off the tile's height before the picture is
// fitted.
constexpr int kNameHeight = 6 + 14 + 6;

/// The picture in a form that is drawn without converting, or null when
/// the bytes cannot be read.
QImage decodedThumbnail(const QByteArray &bytes)
{
    const QImage decoded = kit::decodedImage(bytes);
    return decoded.isNull() ? decoded : decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
} // namespace

SourceTile::SourceTile(
    config::ThemeManager &theme, media::DesktopCapturer &capturer, media::DesktopSource source, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
    , m_source(std::move(source))
{
    setObjectName(QStringLiteral("sourceTile:") + m_source.id);
    setCursor(Qt::PointingHandCursor);
    setToolTip(kit::plainToolTip(m_source.name));
    connect(&m_decoding, &QFutureWatcher<QImage>::finished, this, [this] {
        // Bytes that cannot be read leave the last picture in place.
        const QImage decoded = m_decoding.result();
        if (!decoded.isNull()) {
            m_picture = decoded;
            refresh();
        }
    });
    // Comes after the watcher is connected, so the end of a quick first decode is not missed.
    takeThumbnail(m_source.thumbnail);
    connect(
        &capturer, &media::DesktopCapturer::thumbnailChanged, this, [this](const QString &id, const QByteArray &bytes) {
            // The signal reaches every tile, whichever source it is about, so each picks out its
            // own id.
            if (id == m_source.id)
                takeThumbnail(bytes);
        });
    connect(&theme, &config::ThemeManager::themeChanged, this, &SourceTile::refresh);
}

void SourceTile::refresh()
{
    // A null pixmap marks the cache as stale; update() alone would copy the old face again.
    m_face = QPixmap();
    update();
}

void SourceTile::resizeEvent(QResizeEvent *)
{
    m_face = QPixmap();
}

void SourceTile::takeThumbnail(const QByteArray &bytes)
{
    m_source.thumbnail = bytes;
    // Clears the picture at once, then still goes on to setFuture(), or a decode in progress could
    // bring the old picture back.
    if (bytes.isEmpty()) {
        m_picture = QImage();
        refresh();
    }
    // Decoded off the UI thread; a newer thumbnail's decode (even of nothing)
    // takes the place of one still running.
    m_decoding.setFuture(core::runOnWorker([bytes] { return decodedThumbnail(bytes); }));
}

void SourceTile::setSelected(bool selected)
{
    // rebuild() calls this for each tile, so an unchanged state must not cost a redraw.
    if (selected == m_selected)
        return;
    m_selected = selected;
    refresh();
}

void SourceTile::paintEvent(QPaintEvent *)
{
    if (m_face.isNull())
        m_face = face();
    QPainter(this).drawPixmap(0, 0, m_face);
}

QPixmap SourceTile::face() const
{
    const auto &theme = m_theme.current();
    const QColor accent = theme.extension.accent;
    const QColor muted = theme.extension.mutedForeground;
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels but painted in logical ones: a 200 by 138 tile at ratio 2 gets a 400
    // by 276 pixmap, which stays sharp.
    QPixmap face(size() * ratio);
    face.setDevicePixelRatio(ratio);
    face.fill(Qt::transparent);
    QPainter p(&face);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    clipToTile(p, box);
    p.fillRect(box, m_selected ? config::withOpacity(accent, 0.08) : theme.surface);
    const QRectF picture(box.left(), box.top(), box.width(), box.height() - kNameHeight);
    p.fillRect(picture, Qt::black);
    if (!m_picture.isNull()) {
        // Fits the whole picture and centres it on the black. In an area of 197 by 109 a 1920 by
        // 1080 picture becomes about 194 by 109, leaving narrow bars at the sides.
        const QSizeF fitted = QSizeF(m_picture.size()).scaled(picture.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(picture.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), m_picture);
    } else {
        paintVoiceGlyph(p, VoiceGlyph::Screen, QRectF(picture.center() - QPointF(16, 16), QSizeF(32, 32)),
            config::withOpacity(muted, 0.4));
    }
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(m_selected ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    p.setPen(m_selected ? accent : config::withOpacity(theme.onSurface, 0.8));
    const QRectF name(box.left() + 8, picture.bottom(), box.width() - 16, kNameHeight);
    p.drawText(name, Qt::AlignCenter, QFontMetricsF(f).elidedText(m_source.name, Qt::ElideRight, name.width()));
    // The clip ends here so that it cannot cut into the frame.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(m_selected ? QPen(accent, 2) : QPen(config::withOpacity(muted, 0.2), 1));
    // Each inset is half the pen's width, 1 for the 2 pixel pen and 0.5 for the 1 pixel one, so
    // the frame's outer edge meets the tile's edge either way.
    p.drawRoundedRect(
        m_selected ? QRectF(rect()).adjusted(1, 1, -1, -1) : QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    return face;
}

} // namespace quenli::ui::voice
