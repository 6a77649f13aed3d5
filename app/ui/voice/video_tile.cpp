#include "ui/voice/video_tile.h"

#include "config/theme_manager.h"
#include "media/local_participant.h"
#include "media/participant.h"
#include "media/track.h"
#include "media/track_publication.h"
#include "ui/kit/avatar.h"
#include "ui/kit/avatar_pictures.h"
#include "ui/voice/voice_glyphs.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quenli::ui::voice {

namespace {
const QColor kTalking(0xFF3BA55C);
constexpr int kNameBarHeight = 28;
constexpr int kMarkSide = 14;

media::TrackSource sourceOf(TileMode mode)
{
    return mode == TileMode::Camera ? media::TrackSource::Camera : media::TrackSource::ScreenShare;
}
} // namespace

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

void paintTileNameBar(QPainter &p, const QRectF &tile, const QString &name, int reserved)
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
    const QRectF text = bar.adjusted(8, 0, -8 - reserved, 0);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(f).elidedText(name, Qt::ElideRight, int(std::max(0.0, text.width()))));
}

VideoTile::VideoTile(config::ThemeManager &theme, kit::AvatarPictures *pictures, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_pictures(pictures)
{
    setObjectName(QStringLiteral("videoTile"));
    setCursor(Qt::PointingHandCursor);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    if (m_pictures)
        connect(m_pictures, &kit::AvatarPictures::pictureReady, this, qOverload<>(&QWidget::update));
}

void VideoTile::setModel(const VideoTileModel &model)
{
    m_model = model;
    followTrack();
    update();
}

QString VideoTile::shownName() const
{
    if (!m_model.participant)
        return {};
    const QString name = m_model.participant->name();
    return name.isEmpty() ? m_model.participant->identity() : name;
}

void VideoTile::followTrack()
{
    media::VideoTrack *track = m_model.participant ? liveVideoTrack(*m_model.participant, m_model.mode) : nullptr;
    if (track == m_track)
        return;
    disconnect(m_frames);
    m_track = track;
    m_frame = QImage();
    if (track)
        m_frames = connect(track, &media::VideoTrack::frameReady, this, [this](const QImage &frame) {
            m_frame = frame;
            update();
        });
}

void VideoTile::paintEvent(QPaintEvent *)
{
    const auto &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    p.setClipPath(clip);
    p.fillRect(box, theme.extension.titleBarBackground);

    media::Participant *who = m_model.participant;
    const bool camera = m_model.mode == TileMode::Camera;
    if (!m_frame.isNull() && m_track) {
        QSizeF fitted = QSizeF(m_frame.size()).scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        // The own camera shows as in a mirror.
        const bool mirror = camera && qobject_cast<media::LocalParticipant *>(who);
        p.drawImage(target, mirror ? m_frame.mirrored(true, false) : m_frame);
    } else if (!camera) {
        const QRectF glyph(box.center() - QPointF(24, 24), QSizeF(48, 48));
        paintVoiceGlyph(p, VoiceGlyph::Screen, glyph, theme.extension.mutedForeground);
    } else {
        const QRectF circle(box.center() - QPointF(32, 32), QSizeF(64, 64));
        kit::AvatarModel avatar;
        avatar.name = shownName();
        const QString path = who ? who->metadata() : QString();
        if (!path.isEmpty())
            avatar.path = path;
        const QImage picture = (m_pictures && avatar.path) ? m_pictures->picture(*avatar.path, 32) : QImage();
        kit::paintAvatar(p, circle, avatar, theme, picture);
    }

    TileMarks marks;
    if (camera && who)
        marks = tileMarksFor(*who, m_model.deafened);
    const QList<QPair<bool, VoiceGlyph>> shown { { marks.muted, VoiceGlyph::MicOff },
        { marks.deafened, VoiceGlyph::HeadsetOff }, { marks.cameraOff, VoiceGlyph::VideoCameraOff } };
    int reserved = 0;
    for (const auto &mark : shown)
        reserved += mark.first ? kMarkSide + 4 : 0;
    paintTileNameBar(p, box, camera ? shownName() : shownName() + QStringLiteral("'s screen"), reserved);
    double x = box.right() - 8 - reserved + 4;
    const double y = box.bottom() - kNameBarHeight / 2.0 - kMarkSide / 2.0;
    for (const auto &mark : shown) {
        if (!mark.first)
            continue;
        const QColor colour = mark.second == VoiceGlyph::VideoCameraOff ? QColor(Qt::white) : QColor(0xFFED4245);
        paintVoiceGlyph(p, mark.second, QRectF(x, y, kMarkSide, kMarkSide), colour);
        x += kMarkSide + 4;
    }

    p.setClipping(false);
    const bool talking = camera && m_model.talking;
    p.setBrush(Qt::NoBrush);
    p.setPen(talking ? QPen(kTalking, 2) : QPen(config::withOpacity(theme.extension.borderBase, 0.2), 1));
    p.drawRoundedRect(talking ? QRectF(rect()).adjusted(1, 1, -1, -1) : box, 8, 8);
}

void VideoTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace quenli::ui::voice
