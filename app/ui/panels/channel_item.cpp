/*
 * Paints a whole channel row, including the voice participants below it, in one widget without
 * children. A new model sets the fixed height from the number of participants and triggers a
 * repaint, while theme changes and arriving avatar pictures only repaint. Painting and hit testing
 * use the same constants, a 34-pixel channel line followed by 28-pixel participant lines, so a
 * change to one must be made in the other too.
 */
#include "ui/panels/channel_item.h"

#include "config/theme_manager.h"
#include "ui/kit/avatar.h"
#include "ui/kit/avatar_pictures.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/text_styles.h"
#include "ui/panels/icons.h"
#include "ui/voice/voice_glyphs.h"

#include <QPainter>

namespace quenli::ui::panels {

namespace {

constexpr double kAvatarRadius = 10;
constexpr int kMarkSide = 12;

} // namespace

ChannelItem::ChannelItem(config::ThemeManager &theme, kit::AvatarPictures *pictures, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_pictures(pictures)
{
    setCursor(Qt::PointingHandCursor);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    // Without a picture source the avatars are painted from a null image, and there is nothing to
    // wait for.
    if (m_pictures)
        connect(m_pictures, &kit::AvatarPictures::pictureReady, this, qOverload<>(&QWidget::update));
}

void ChannelItem::setModel(const ChannelRowModel &model)
{
    // An equal model costs neither a layout pass nor a repaint.
    if (model == m_model)
        return;
    // Must be stored before the height is set, because sizeHint() counts the participants in
    // m_model.
    m_model = model;
    setToolTip(kit::plainToolTip(m_model.channel.name));
    // Participants joining or leaving change the row's height.
    setFixedHeight(sizeHint().height());
    update();
}

QSize ChannelItem::sizeHint() const
{
    // Two participants give 34 + 2 * 28 = 90.
    return { 200, kRowHeight + int(m_model.participants.size()) * kParticipantHeight };
}

void ChannelItem::paintEvent(QPaintEvent *)
{
    const auto &theme = m_theme.current();
    const QColor muted = theme.extension.mutedForeground;
    const QColor green = QColor::fromRgba(kJoinedGreen);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(8, 1, width() - 16, kRowHeight - 2);
    if (m_model.selected || m_model.joined) {
        p.setPen(Qt::NoPen);
        // Selection decides the fill but joining decides the ink below: a row that is both has an
        // accent background with a green icon and name.
        p.setBrush(config::withOpacity(m_model.selected ? theme.extension.accent : green, 0.15));
        p.drawRoundedRect(row, 4, 4);
    }
    const QColor iconColor = m_model.joined ? green : m_model.selected ? theme.extension.accent : muted;
    const bool voice = m_model.channel.type == models::ChannelType::Voice;
    paintIcon(p, voice ? Icon::Speaker : Icon::Hash, QRectF(row.left() + 8, row.center().y() - 8, 16, 16), iconColor);

    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(m_model.unread ? QFont::Bold : QFont::Normal);
    p.setFont(f);
    const QColor nameColor = m_model.joined ? green : (m_model.selected || m_model.unread) ? theme.onSurface : muted;
    double right = row.right() - 8;
    // The dot covers the 8 pixels from 16 to 8 before the row's right edge; the name ends 24
    // before it, which leaves a gap of 8.
    if (m_model.unread)
        right -= 16;
    const double nameLeft = row.left() + 32;
    // Room for the muted mark, a gap of 6 and a 14-pixel glyph. It is taken off before eliding
    // because the mark follows the end of the shortened name.
    const double markRoom = m_model.muted ? 20 : 0;
    const QFontMetricsF metrics(f);
    const QString name = metrics.elidedText(m_model.channel.name, Qt::ElideRight, right - nameLeft - markRoom);
    p.setPen(nameColor);
    p.drawText(QRectF(nameLeft, row.top(), right - nameLeft, row.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    if (m_model.muted) {
        const double x = nameLeft + metrics.horizontalAdvance(name) + 6;
        kit::paintNavGlyph(
            p, kit::NavGlyph::BellOff, QRectF(x, row.center().y() - 7, 14, 14), config::withOpacity(muted, 0.5));
    }
    if (m_model.unread) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme.extension.accent);
        p.drawEllipse(QRectF(row.right() - 16, row.center().y() - 4, 8, 8));
    }
    for (qsizetype i = 0; i < m_model.participants.size(); ++i)
        paintParticipant(p, m_model.participants.at(i),
            QRectF(row.left() + 24, kRowHeight + i * kParticipantHeight, row.width() - 24, kParticipantHeight));
}

std::optional<VoiceParticipantRow> ChannelItem::participantAt(QPoint at) const
{
    // At y 70 this is 36 / 28 = 1, the second participant. Division rounds towards zero, so y 20
    // would also give 0; the test of y itself is what keeps the channel line from counting as the
    // first participant.
    const int index = (at.y() - kRowHeight) / kParticipantHeight;
    if (at.y() < kRowHeight || index >= m_model.participants.size())
        return std::nullopt;
    return m_model.participants.at(index);
}

void ChannelItem::paintParticipant(QPainter &p, const VoiceParticipantRow &row, const QRectF &line)
{
    const auto &theme = m_theme.current();
    const QColor muted = theme.extension.mutedForeground;
    const QColor talking(kTalkingGreen);
    const QColor green(kJoinedGreen);
    // The opacity, pen, brush and font set below must not reach the next participant's line.
    p.save();
    if (row.connecting)
        p.setOpacity(0.5);
    // Connecting wins over talking: such a line is dimmed and has no ring, and its marks are left
    // out.
    const bool talks = row.talking && !row.connecting;
    kit::AvatarModel avatar;
    avatar.name = row.name;
    avatar.path = row.avatarPath;
    const QRectF circle(line.left() + 2, line.center().y() - kAvatarRadius, 2 * kAvatarRadius, 2 * kAvatarRadius);
    const QImage picture
        = (m_pictures && row.avatarPath) ? m_pictures->picture(*row.avatarPath, kAvatarRadius) : QImage();
    kit::paintAvatar(p, circle, avatar, theme, picture);
    if (talks) {
        p.setPen(QPen(talking, 2));
        p.setBrush(Qt::NoBrush);
        // Enlarged by 1 under a pen of 2, the ring's inner edge meets the avatar's edge instead of
        // covering it.
        p.drawEllipse(circle.adjusted(-1, -1, 1, 1));
    }
    QList<QPair<voice::VoiceGlyph, QColor>> marks;
    if (!row.connecting) {
        if (row.muted)
            marks.append({ voice::VoiceGlyph::MicOff, config::withOpacity(muted, 0.75) });
        if (row.deafened)
            marks.append({ voice::VoiceGlyph::HeadsetOff, config::withOpacity(muted, 0.75) });
        if (row.cameraOn)
            marks.append({ voice::VoiceGlyph::VideoCamera, config::withOpacity(green, 0.85) });
        if (row.screenSharing)
            marks.append({ voice::VoiceGlyph::Screen, config::withOpacity(green, 0.85) });
    }
    const double marksWidth = marks.size() * (kMarkSide + 4.0);
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(talks ? talking : muted);
    // The 18 for a connecting participant are the gap of 6 after the name and the 12 that the arc
    // takes with its pen.
    const double right = line.right() - 4 - marksWidth - (row.connecting ? 18 : 0);
    // On a very narrow line the width stops at 0 rather than going negative.
    const QRectF text(circle.right() + 8, line.top(), std::max(0.0, right - circle.right() - 8), line.height());
    const QString name = QFontMetricsF(f).elidedText(row.name, Qt::ElideRight, text.width());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, name);
    const double afterName = text.left() + QFontMetricsF(f).horizontalAdvance(name) + 6;
    if (row.connecting) {
        p.setPen(QPen(muted, 1.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree: the arc starts at the top and runs three quarters
        // of a circle counter-clockwise.
        p.drawArc(QRectF(afterName + 0.75, line.center().y() - 5.25, 10.5, 10.5), 90 * 16, 270 * 16);
    }
    // Marks are aligned to the right, 4 pixels from the edge: a single one spans 16 to 4 before
    // it, and two start at 32.
    double x = line.right() - 4 - marksWidth + 4;
    for (const auto &mark : std::as_const(marks)) {
        voice::paintVoiceGlyph(
            p, mark.first, QRectF(x, line.center().y() - kMarkSide / 2.0, kMarkSide, kMarkSide), mark.second);
        x += kMarkSide + 4;
    }
    p.restore();
}

} // namespace quenli::ui::panels
