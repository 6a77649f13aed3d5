#pragma once

#include "ui/voice/tile_pictures.h"

#include <QAbstractButton>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::media {
class Participant;
class VideoTrack;
} // namespace quenli::media

namespace quenli::ui::kit {
class AvatarPictures;
}

namespace quenli::ui::voice {

enum class TileMode { Camera, ScreenShare };

/// The participant's live video of `mode` (an unmuted publication of that
/// source that carries a track), or null.
media::VideoTrack *liveVideoTrack(const media::Participant &participant, TileMode mode);
/// Whether the participant shares a screen right now.
bool sharesScreen(const media::Participant &participant);

struct VideoTileModel {
    QPointer<media::Participant> participant;
    TileMode mode = TileMode::Camera;
    bool talking = false;
    bool deafened = false;
    /// A screen not watched here: not received, and drawn as a paused card.
    bool paused = false;
    /// The paused card offers "Focus Stream" (when tall enough for it).
    bool offersFocus = false;
    bool operator==(const VideoTileModel &) const = default;
};

/// The marks under a camera tile's name.
struct TileMarks {
    bool muted = false;
    bool deafened = false;
    bool cameraOff = false;
    bool operator==(const TileMarks &) const = default;
};
/// Muted: no audio publication, or the first one is muted.
TileMarks tileMarksFor(const media::Participant &participant, bool deafened);

/// One participant's picture in a call: the latest frame of the camera or
/// the shared screen (through the colour correction), else the
/// participant's avatar (or a screen glyph), with a name bar and the mute,
/// deafen and camera marks; a green frame while the participant talks. A
/// paused screen tile stops receiving that participant's share until it
/// plays again or goes away.
class VideoTile final : public QWidget {
    Q_OBJECT
public:
    VideoTile(config::ThemeManager &theme, kit::AvatarPictures *pictures, QWidget *parent = nullptr);
    ~VideoTile() override;

    void setModel(const VideoTileModel &model);
    /// Stops taking frames, input and paints, and gives back the share's
    /// reception, before the tile is deleted later.
    void retire();
    const VideoTileModel &model() const { return m_model; }
    /// How much colour video keeps (see videoSaturation).
    void setSaturation(double saturation);
    /// The participant's shown name: the name, else the identity.
    QString shownName() const;
    bool hasFrame() const { return !m_frame.isNull(); }
    /// "Focus Stream" on the paused card; none while not offered.
    QAbstractButton *focusButton() const;

    /// Below this height the paused card shows its glyph only.
    static constexpr int kCompactPausedHeight = 120;

signals:
    void clicked();
    void focusStreamRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void followTrack();
    void syncReception(bool enabled);
    void placeFocusButton();
    /// Asks for the latest frame's picture at the tile's present size.
    void requestPicture();
    QSize pictureSize() const;
    /// What a paint of the tile reads: while it stays the same, the last
    /// face is copied instead of drawn again.
    struct FaceKey {
        QSize size;
        qreal ratio = 1;
        QFont font;
        VideoTileModel model;
        QString name;
        QString avatarPath;
        qint64 avatarPicture = 0;
        TileMarks marks;
        bool showsVideo = false;
        QSize frameSize;
        qint64 picture = 0;
        bool operator==(const FaceKey &) const = default;
    };
    FaceKey faceKey() const;
    QImage avatarPicture(const QString &path) const;
    void paintFace(QPainter &p);
    void paintVideo(QPainter &p, const QRectF &box);
    void paintPaused(QPainter &p, const QRectF &box);
    void paintNameBar(QPainter &p, const QRectF &box);

    config::ThemeManager &m_theme;
    QPointer<kit::AvatarPictures> m_pictures;
    VideoTileModel m_model;
    QString m_sid;
    bool m_synced = false;
    bool m_retired = false;
    double m_saturation;
    QPointer<media::VideoTrack> m_track;
    QMetaObject::Connection m_frames;
    QImage m_frame;
    /// The frames scaled to the tile and corrected, off the UI thread.
    TilePictures m_videoPictures;
    QPixmap m_face;
    FaceKey m_faceKey;
    QAbstractButton *m_focus;
};

/// Limits `p` to a tile's rounded box (corners of 8).
void clipToTile(QPainter &p, const QRectF &box);

/// Paints the name bar across the bottom of a tile: a black-to-transparent
/// gradient with the name in white, cut with an ellipsis to leave room for
/// `reserved` pixels of marks at its right and `leading` at its left.
void paintTileNameBar(QPainter &p, const QRectF &tile, const QString &name, int reserved = 0, int leading = 0);

} // namespace quenli::ui::voice
