/*
 * Draws one participant's tile in a call and keeps its video source in step with its model. A new
 * model first switches the reception of a remote screen share if needed, then picks the live track
 * to follow. Frames from that track go to m_videoPictures, and each picture it reports ready
 * triggers a repaint. Painting goes through a cached pixmap that is redrawn when its key changes
 * or the theme does. Retiring is final: later models, picture requests, clicks and paints are
 * ignored.
 */
#include "ui/voice/video_tile.h"

#include "config/theme_manager.h"
#include "media/local_participant.h"
#include "media/participant.h"
#include "media/remote_participant.h"
#include "media/track.h"
#include "media/track_publication.h"
#include "ui/kit/avatar.h"
#include "ui/kit/avatar_pictures.h"
#include "ui/voice/colour_correction.h"
#include "ui/voice/voice_glyphs.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quenli::ui::voice {

namespace {
const QColor kTalking(0xFF3BA55C);
const QColor kMarkRed(0xFFED4245);
constexpr int kNameBarHeight = 28;
constexpr int kMarkSide = 14;
constexpr int kPausedGlyph = 36;
constexpr int kCaptionHeight = 16;

// The half-pixel inset puts the centre of a 1-pixel outline in the middle of the edge pixels, so
// it is drawn sharp. A 100 by 60 tile gives a box of 99 by 59.
QRectF videoBox(const QRect &tile)
{
    return QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5);
}

media::TrackSource sourceOf(TileMode mode)
{
    return mode == TileMode::Camera ? media::TrackSource::Camera : media::TrackSource::ScreenShare;
}

QString sidOf(const media::Participant *participant)
{
    return participant ? participant->sid() : QString();
}

/// The paused card's "Focus Stream": an eye and the text, white on a faint white pill.
class FocusStreamButton final : public QAbstractButton {
public:
    explicit FocusStreamButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("videoTile.focusStream"));
        setText(QStringLiteral("Focus Stream"));
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setPixelSize(12);
        setFont(f);
    }
    QSize sizeHint() const override
    {
        // These widths must match paintEvent: the text starts at 34 (12 + 16 + 6), and 46 is that
        // plus the right padding of 12.
        return { 12 + 16 + 6 + fontMetrics().horizontalAdvance(text()) + 12, 6 + 16 + 6 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, int(std::lround(255 * 0.15))));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        paintVoiceGlyph(p, VoiceGlyph::Visibility, QRectF(12, (height() - 16) / 2.0, 16, 16), Qt::white);
        p.setPen(Qt::white);
        p.drawText(QRectF(34, 0, width() - 46, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};
} // namespace

// Muted publications and those whose track is missing or not video are passed over, so a later
// publication of the same source can still be found.
media::VideoTrack *liveVideoTrack(const media::Participant &participant, TileMode mode)
{
    for (media::TrackPublication *publication : participant.videoPublications()) {
        if (publication->source() != sourceOf(mode) || publication->isMuted())
            continue;
        if (auto *track = qobject_cast<media::VideoTrack *>(publication->track()))
            return track;
    }
    return nullptr;
}

bool sharesScreen(const media::Participant &participant)
{
    return liveVideoTrack(participant, TileMode::ScreenShare) != nullptr;
}

TileMarks tileMarksFor(const media::Participant &participant, bool deafened)
{
    const QList<media::TrackPublication *> audio = participant.audioPublications();
    return { audio.isEmpty() || audio.first()->isMuted(), deafened,
        liveVideoTrack(participant, TileMode::Camera) == nullptr };
}

// This replaces the painter's clip, so the caller has to lift it before drawing outside the
// rounded box.
void clipToTile(QPainter &p, const QRectF &box)
{
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    p.setClipPath(clip);
}

void paintTileNameBar(QPainter &p, const QRectF &tile, const QString &name, int reserved, int leading)
{
    const QRectF bar(tile.left(), tile.bottom() - kNameBarHeight, tile.width(), kNameBarHeight);
    QLinearGradient shade(bar.bottomLeft(), bar.topLeft());
    shade.setColorAt(0, QColor(0, 0, 0, int(std::lround(255 * 0.7))));
    shade.setColorAt(1, Qt::transparent);
    p.fillRect(bar, shade);
    QFont f = p.font();
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(Qt::white);
    // With two marks (36 reserved) and no leading space, a bar 200 wide leaves 148 for the name.
    // On a very narrow tile this width goes negative, hence the clamp when eliding.
    const QRectF text = bar.adjusted(8 + leading, 0, -8 - reserved, 0);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(f).elidedText(name, Qt::ElideRight, int(std::max(0.0, text.width()))));
}

VideoTile::VideoTile(config::ThemeManager &theme, kit::AvatarPictures *pictures, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_pictures(pictures)
    , m_saturation(videoSaturation(false))
    , m_focus(new FocusStreamButton(this))
{
    setObjectName(QStringLiteral("videoTile"));
    setCursor(Qt::PointingHandCursor);
    m_focus->hide();
    connect(m_focus, &QAbstractButton::clicked, this, &VideoTile::focusStreamRequested);
    connect(&m_videoPictures, &TilePictures::ready, this, qOverload<>(&QWidget::update));
    connect(&m_theme, &config::ThemeManager::themeChanged, this, [this] {
        // The theme is not part of FaceKey, so the cached face must be dropped here or the old
        // colours would stay.
        m_face = QPixmap();
        update();
    });
    if (m_pictures)
        connect(m_pictures, &kit::AvatarPictures::pictureReady, this, qOverload<>(&QWidget::update));
}

// Does nothing when the tile was retired earlier; otherwise a tile deleted directly still gives
// back its share's reception.
VideoTile::~VideoTile()
{
    retire();
}

void VideoTile::retire()
{
    if (m_retired)
        return;
    // Set before the rest, because enabling a publication may lead back into this tile, where
    // setModel and requestPicture then return early. Reception comes last, once the track and
    // frame are let go.
    m_retired = true;
    disconnect(m_frames);
    m_track = nullptr;
    m_frame = QImage();
    m_videoPictures.clear();
    hide();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Whoever shows this share next receives it again.
    syncReception(true);
}

void VideoTile::setModel(const VideoTileModel &model)
{
    if (m_retired)
        return;
    // Compared before m_model and m_sid are overwritten. The sid is kept apart from the model
    // because the participant pointer may have become null since. A change of talking alone leaves
    // reception as it is.
    const bool resync = !m_synced || model.paused != m_model.paused || sidOf(model.participant) != m_sid;
    m_model = model;
    m_sid = sidOf(model.participant);
    // Camera tiles leave reception alone: syncReception touches screen shares only, so a camera
    // tile would otherwise switch the same participant's share.
    if (resync && m_model.mode == TileMode::ScreenShare)
        syncReception(!m_model.paused);
    m_synced = true;
    followTrack();
    placeFocusButton();
    update();
}

void VideoTile::setSaturation(double saturation)
{
    m_saturation = saturation;
    // The picture on show keeps its old saturation until the new one is ready.
    requestPicture();
}

QString VideoTile::shownName() const
{
    if (!m_model.participant)
        return {};
    const QString name = m_model.participant->name();
    return name.isEmpty() ? m_model.participant->identity() : name;
}

// Asks about visibility relative to the tile, so the button is still returned while the tile
// itself is hidden.
QAbstractButton *VideoTile::focusButton() const
{
    return m_focus->isVisibleTo(this) ? m_focus : nullptr;
}

void VideoTile::syncReception(bool enabled)
{
    // The own share is never switched: it is sent, not received.
    auto *remote = qobject_cast<media::RemoteParticipant *>(m_model.participant.data());
    if (!remote)
        return;
    for (media::RemoteTrackPublication *publication : remote->remotePublications()) {
        if (publication->kind() != media::TrackKind::Video || publication->source() != media::TrackSource::ScreenShare)
            continue;
        if (enabled)
            publication->enable();
        else
            publication->disable();
    }
}

void VideoTile::followTrack()
{
    // Paused counts for screens only; a camera tile keeps following its track even when its model
    // says paused.
    const bool paused = m_model.paused && m_model.mode == TileMode::ScreenShare;
    media::VideoTrack *track
        = (m_model.participant && !paused) ? liveVideoTrack(*m_model.participant, m_model.mode) : nullptr;
    // An unchanged track keeps its connection, frame and picture, so setting the model often does
    // not make the video flicker.
    if (track == m_track)
        return;
    // Without this the previous track's frames would go on arriving and mix with the new one's.
    disconnect(m_frames);
    m_track = track;
    m_frame = QImage();
    m_videoPictures.clear();
    update();
    if (track)
        m_frames = connect(track, &media::VideoTrack::frameReady, this, [this](const QImage &frame) {
            m_frame = frame;
            requestPicture();
        });
}

void VideoTile::placeFocusButton()
{
    const bool shown = m_model.mode == TileMode::ScreenShare && m_model.paused && m_model.offersFocus
        && height() >= kCompactPausedHeight;
    m_focus->setVisible(shown);
    if (!shown)
        return;
    const QSize size = m_focus->sizeHint();
    // This must add up as paintPaused does, so that the button lands below the caption. At a
    // height of 200 the column is 36 + 8 + 16 + 8 + 28 = 96, it starts at 52, and the button goes
    // at 120.
    const int column = kPausedGlyph + 8 + kCaptionHeight + 8 + size.height();
    const int top = (height() - column) / 2 + kPausedGlyph + 8 + kCaptionHeight + 8;
    m_focus->setGeometry((width() - size.width()) / 2, top, size.width(), size.height());
}

void VideoTile::resizeEvent(QResizeEvent *)
{
    requestPicture();
    placeFocusButton();
}

void VideoTile::showEvent(QShowEvent *)
{
    // Frames that came while the tile was hidden were stored but got no picture, so the latest is
    // asked for now.
    requestPicture();
}

QSize VideoTile::pictureSize() const
{
    // A 1920 by 1080 frame in a 320 by 180 tile is fitted into 319 by 179 and becomes 318 by 179.
    return m_frame.size().scaled(videoBox(rect()).size().toSize(), Qt::KeepAspectRatio);
}

void VideoTile::requestPicture()
{
    // A hidden tile (another page of the grid, a collapsed view) makes none.
    if (m_frame.isNull() || m_retired || !isVisible())
        return;
    // Only the local participant's camera is mirrored; an own shared screen would have its text
    // reversed.
    const bool mirror
        = m_model.mode == TileMode::Camera && qobject_cast<media::LocalParticipant *>(m_model.participant.data());
    m_videoPictures.request({ m_frame, pictureSize(), mirror, m_saturation });
}

void VideoTile::paintVideo(QPainter &p, const QRectF &box)
{
    const QImage &picture = m_videoPictures.picture();
    if (picture.isNull())
        return;
    // Until the picture for a new size is made, the last one stretched.
    const QSize fitted = m_frame.size().scaled(box.size().toSize(), Qt::KeepAspectRatio);
    // Centred with the background showing around it: a 640 by 480 frame in a box of 319 by 179 is
    // drawn 238 wide, leaving 40.5 on each side.
    const QRectF target(box.center() - QPointF(fitted.width() / 2.0, fitted.height() / 2.0), QSizeF(fitted));
    p.drawImage(target, picture);
}

void VideoTile::paintPaused(QPainter &p, const QRectF &box)
{
    const auto &theme = m_theme.current();
    if (box.height() < kCompactPausedHeight) {
        const QRectF glyph(box.center() - QPointF(12, 12), QSizeF(24, 24));
        paintVoiceGlyph(p, VoiceGlyph::Screen, glyph, config::withOpacity(theme.extension.mutedForeground, 0.5));
        return;
    }
    // The button is a child widget that draws itself; only its room is counted here, so that
    // glyph, caption and button are centred as one column.
    const int button = m_model.offersFocus ? 8 + m_focus->sizeHint().height() : 0;
    const double top = box.top() + (box.height() - (kPausedGlyph + 8 + kCaptionHeight + button)) / 2;
    paintVoiceGlyph(p, VoiceGlyph::Screen,
        QRectF(box.center().x() - kPausedGlyph / 2.0, top, kPausedGlyph, kPausedGlyph),
        theme.extension.mutedForeground);
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(theme.extension.mutedForeground);
    const QRectF caption(box.left() + 8, top + kPausedGlyph + 8, box.width() - 16, kCaptionHeight);
    p.drawText(caption, Qt::AlignCenter,
        QFontMetrics(f).elidedText(shownName() + QStringLiteral("'s screen"), Qt::ElideRight, int(caption.width())));
}

void VideoTile::paintNameBar(QPainter &p, const QRectF &box)
{
    media::Participant *who = m_model.participant;
    if (m_model.mode == TileMode::ScreenShare) {
        paintTileNameBar(p, box, shownName() + QStringLiteral("'s screen"), 0, kMarkSide + 4);
        const double y = box.bottom() - kNameBarHeight / 2.0 - kMarkSide / 2.0;
        paintVoiceGlyph(p, VoiceGlyph::ScreenShare, QRectF(box.left() + 8, y, kMarkSide, kMarkSide), kTalking);
        return;
    }
    TileMarks marks;
    if (who)
        marks = tileMarksFor(*who, m_model.deafened);
    const QList<QPair<bool, VoiceGlyph>> shown { { marks.muted, VoiceGlyph::MicOff },
        { marks.deafened, VoiceGlyph::HeadsetOff }, { marks.cameraOff, VoiceGlyph::VideoCameraOff } };
    int reserved = 0;
    // Each mark takes its side plus a gap of 4, so two marks reserve 36.
    for (const auto &mark : shown)
        reserved += mark.first ? kMarkSide + 4 : 0;
    paintTileNameBar(p, box, shownName(), reserved);
    // The added 4 puts the gap before each mark, so the last one ends 8 from the edge. Two marks
    // start at 40 and 22 left of the edge.
    double x = box.right() - 8 - reserved + 4;
    const double y = box.bottom() - kNameBarHeight / 2.0 - kMarkSide / 2.0;
    for (const auto &mark : shown) {
        if (!mark.first)
            continue;
        const QColor colour = mark.second == VoiceGlyph::VideoCameraOff ? QColor(255, 255, 255, 179) : kMarkRed;
        paintVoiceGlyph(p, mark.second, QRectF(x, y, kMarkSide, kMarkSide), colour);
        x += kMarkSide + 4;
    }
}

void VideoTile::paintEvent(QPaintEvent *)
{
    if (m_retired)
        return;
    // Most repaints change nothing of the tile (a dialog's dim over it, the
    // call bar fading over it, the view's refresh twice a second): those copy
    // the last face, which a rounded clip makes dear to draw.
    const FaceKey key = faceKey();
    if (m_face.isNull() || key != m_faceKey) {
        // The pixmap is sized in device pixels while painting stays in the tile's coordinates: 200
        // by 100 at a ratio of 1.5 makes 300 by 150.
        m_face = QPixmap(key.size * key.ratio);
        m_face.setDevicePixelRatio(key.ratio);
        m_face.fill(Qt::transparent);
        QPainter p(&m_face);
        paintFace(p);
        m_faceKey = key;
    }
    QPainter(this).drawPixmap(0, 0, m_face);
}

// Whatever paintFace starts to read must be added here, or be handled like the theme by dropping
// m_face; otherwise the tile keeps showing an outdated face.
VideoTile::FaceKey VideoTile::faceKey() const
{
    FaceKey key;
    key.size = size();
    key.ratio = devicePixelRatioF();
    key.font = font();
    key.model = m_model;
    key.name = shownName();
    if (media::Participant *who = m_model.participant) {
        key.avatarPath = who->metadata();
        // Read from the participant on each paint, since muting or a camera going off can change
        // the marks without a new model.
        key.marks = tileMarksFor(*who, m_model.deafened);
    }
    // The cache key changes once the avatar's image arrives, which redraws the face although the
    // path is the same.
    key.avatarPicture = avatarPicture(key.avatarPath).cacheKey();
    key.showsVideo = !m_frame.isNull() && m_track;
    key.frameSize = m_frame.size();
    key.picture = m_videoPictures.picture().cacheKey();
    return key;
}

QImage VideoTile::avatarPicture(const QString &path) const
{
    return (m_pictures && !path.isEmpty()) ? m_pictures->picture(path, 32) : QImage();
}

void VideoTile::paintFace(QPainter &p)
{
    const auto &theme = m_theme.current();
    // A painter on a pixmap starts with the application's font, not the tile's.
    p.setFont(font());
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF box = videoBox(rect());
    clipToTile(p, box);
    p.fillRect(box, theme.extension.titleBarBackground);

    media::Participant *who = m_model.participant;
    const bool camera = m_model.mode == TileMode::Camera;
    // The order matters: a paused screen shows its card even if a frame is left. The track is
    // tested beside the frame because m_track becomes null by itself when the track is destroyed,
    // while m_frame stays.
    if (!camera && m_model.paused) {
        paintPaused(p, box);
    } else if (!m_frame.isNull() && m_track) {
        paintVideo(p, box);
    } else if (!camera) {
        const QRectF glyph(box.center() - QPointF(24, 24), QSizeF(48, 48));
        paintVoiceGlyph(p, VoiceGlyph::Screen, glyph, config::withOpacity(theme.extension.mutedForeground, 0.4));
    } else {
        const QRectF circle(box.center() - QPointF(32, 32), QSizeF(64, 64));
        kit::AvatarModel avatar;
        avatar.name = shownName();
        const QString path = who ? who->metadata() : QString();
        if (!path.isEmpty())
            avatar.path = path;
        kit::paintAvatar(p, circle, avatar, theme, avatarPicture(path));
    }
    paintNameBar(p, box);

    // The outline is drawn without the clip, which would otherwise cut into its outer edge.
    p.setClipping(false);
    const bool talking = camera && m_model.talking;
    p.setBrush(Qt::NoBrush);
    p.setPen(talking ? QPen(kTalking, 2) : QPen(config::withOpacity(theme.extension.borderBase, 0.2), 1));
    // The talking pen is 2 wide, so its path is inset by 1 to keep the whole stroke inside the
    // tile.
    p.drawRoundedRect(talking ? QRectF(rect()).adjusted(1, 1, -1, -1) : box, 8, 8);
}

void VideoTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Releases outside the tile still arrive here after a press on it, so the position test lets a
    // user cancel by dragging away.
    if (!m_retired && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace quenli::ui::voice
