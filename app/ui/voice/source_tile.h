#pragma once

#include "media/media_options.h"

#include <QAbstractButton>
#include <QFutureWatcher>
#include <QImage>
#include <QPixmap>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::media {
class DesktopCapturer;
}

namespace quenli::ui::voice {

/// One screen or window in the share picker: its thumbnail (kept current
/// as the capturer sends new ones) over its name; framed in the accent
/// colour while selected.
class SourceTile final : public QAbstractButton {
    Q_OBJECT
public:
    SourceTile(config::ThemeManager &theme, media::DesktopCapturer &capturer, media::DesktopSource source,
        QWidget *parent = nullptr);

    const media::DesktopSource &source() const { return m_source; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    /// The picture shown, null while the desktop glyph stands instead. A new
    /// thumbnail shows once decoded; the last picture stays until then.
    const QImage &thumbnail() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void takeThumbnail(const QByteArray &bytes);
    /// The tile drawn afresh at its size: scaling, clipping and the eliding
    /// of the name happen once per change, not on every repaint.
    QPixmap face() const;
    void refresh();

    config::ThemeManager &m_theme;
    media::DesktopSource m_source;
    bool m_selected = false;
    QImage m_picture;
    QPixmap m_face;
    QFutureWatcher<QImage> m_decoding;
};

} // namespace quenli::ui::voice
