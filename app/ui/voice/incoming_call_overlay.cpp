/*
 * Shows a ringing call as a card that slides in and gives exactly one of two answers through the
 * callbacks it was built with. The time-out and the slide both start in the constructor, so the
 * time to answer runs from then. The buttons, the timer and outside callers all go through join
 * and dismiss, where a shared flag lets just the first answer through. The caller's name and
 * picture can be replaced at any time by setModel.
 */
#include "ui/voice/incoming_call_overlay.h"

#include "config/theme_manager.h"
#include "ui/kit/avatar.h"
#include "ui/kit/text_styles.h"
#include "ui/panels/panel_deps.h"
#include "ui/voice/voice_glyphs.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace quenli::ui::voice {

namespace {

// Paints the glyph at twice the resolution, so it stays sharp on a dense display: a side of 20
// gives a 40 by 40 pixmap. The ratio is set before painting starts, so the painter works in the
// undoubled coordinates.
QIcon glyphIcon(VoiceGlyph glyph, const QColor &colour, int side)
{
    QPixmap pixmap(side * 2, side * 2);
    pixmap.setDevicePixelRatio(2);
    // A new pixmap's content is undefined, so it has to be cleared before a glyph is painted over
    // it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintVoiceGlyph(p, glyph, QRectF(0, 0, side, side), colour);
    return QIcon(pixmap);
}

/// The card itself: the panel colour in a faint frame.
class Card final : public QWidget {
public:
    Card(config::ThemeManager &theme, QWidget *parent)
        : QWidget(parent)
        , m_theme(theme)
    {
        setObjectName(QStringLiteral("incomingCall.card"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &theme = m_theme.current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(config::withOpacity(theme.extension.borderBase, 0.2), 1));
        p.setBrush(theme.extension.panelBackground);
        // The half-pixel inset puts the 1-pixel pen on the middle of the pixels, so the straight
        // edges come out crisp and the frame stays inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    config::ThemeManager &m_theme;
};

} // namespace

IncomingCallModel incomingCallFor(const std::optional<models::User> &caller)
{
    if (!caller)
        return { QStringLiteral("Unknown"), std::nullopt };
    return { panels::shownName(*caller), caller->avatarPath };
}

// Lays out the card, connects both answers and starts the timer and the slide. It shows the
// unknown caller at first, so the card has a name before the owner passes in a real one.
IncomingCallOverlay::IncomingCallOverlay(config::ThemeManager &theme, kit::AvatarPictures *pictures, QString callId,
    IncomingCallActions actions, const core::Timings &timings, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_callId(std::move(callId))
    , m_actions(std::move(actions))
    , m_card(new Card(theme, this))
    , m_avatar(new kit::Avatar(theme, m_card))
    , m_name(new kit::TextLabel(theme, kit::TextRole::Subtitle, {}, m_card))
    , m_timeout(new QTimer(this))
    , m_slide(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("incomingCall"));
    setFixedSize(kWidth, kHeight);
    // The overlay is 412 by 104 with the card inset in it, because the card's shadow can show only
    // within its parent's area.
    m_card->setGeometry(16, 32, kCardWidth, kCardHeight);
    auto *shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, int(std::lround(255 * 0.3))));
    m_card->setGraphicsEffect(shadow);

    const auto &colours = theme.current().extension;
    auto *row = new QHBoxLayout(m_card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(0);
    m_avatar->setObjectName(QStringLiteral("incomingCall.avatar"));
    m_avatar->setRadius(20);
    m_avatar->setPictures(pictures);
    row->addWidget(m_avatar);
    row->addSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_name->setObjectName(QStringLiteral("incomingCall.name"));
    m_name->setColor(kit::TextColor::Accent);
    QFont nameFont = m_name->font();
    nameFont.setWeight(QFont::DemiBold);
    m_name->setFont(nameFont);
    texts->addWidget(m_name);
    auto *caption = new kit::TextLabel(theme, kit::TextRole::Small, QStringLiteral("Incoming Call"), m_card);
    caption->setColor(kit::TextColor::Muted);
    texts->addWidget(caption);
    row->addLayout(texts, 1);
    row->addSpacing(8);

    auto *dismissButton = new QToolButton(m_card);
    dismissButton->setObjectName(QStringLiteral("incomingCall.dismiss"));
    dismissButton->setToolTip(QStringLiteral("Dismiss"));
    dismissButton->setAccessibleName(QStringLiteral("Dismiss"));
    dismissButton->setAutoRaise(true);
    dismissButton->setCursor(Qt::PointingHandCursor);
    dismissButton->setMinimumSize(36, 36);
    dismissButton->setIconSize(QSize(20, 20));
    dismissButton->setIcon(glyphIcon(VoiceGlyph::Close, colours.mutedForeground, 20));
    row->addWidget(dismissButton);
    row->addSpacing(4);

    auto *joinButton = new QPushButton(QStringLiteral("Join"), m_card);
    joinButton->setObjectName(QStringLiteral("incomingCall.join"));
    joinButton->setCursor(Qt::PointingHandCursor);
    joinButton->setIconSize(QSize(18, 18));
    joinButton->setIcon(glyphIcon(VoiceGlyph::Call, Qt::white, 18));
    // HexArgb writes the colour as #AARRGGBB, so a translucent accent keeps its alpha in the style
    // sheet.
    joinButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                             " border-radius: 8px; padding: 10px 16px; font-size: 13px;"
                                             " font-weight: 600; }")
                                  .arg(colours.accent.name(QColor::HexArgb)));
    row->addWidget(joinButton);
    connect(joinButton, &QPushButton::clicked, this, &IncomingCallOverlay::join);
    connect(dismissButton, &QToolButton::clicked, this, &IncomingCallOverlay::dismiss);

    m_timeout->setObjectName(QStringLiteral("incomingCall.timeout"));
    m_timeout->setSingleShot(true);
    m_timeout->setInterval(timings.incomingCallTimeout);
    // Running out of time takes the same path as the Dismiss button, so the owner's dismiss action
    // can't tell them apart.
    connect(m_timeout, &QTimer::timeout, this, &IncomingCallOverlay::dismiss);
    m_timeout->start();

    // From one card height above its place down to it.
    m_slide->setDuration(int(timings.incomingCallSlide.count()));
    // These are values of the overlay's own y. As the card sits 32 below the overlay's top, its
    // upper edge travels from -32 to 32 in the parent.
    m_slide->setStartValue(-double(kCardHeight));
    m_slide->setEndValue(0.0);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    // Only y is animated. The current x is read at every step, so the owner may centre the overlay
    // sideways while it slides; a y set from outside is overwritten until the slide ends.
    connect(m_slide, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &y) { move(x(), int(std::lround(y.toDouble()))); });
    m_slide->start();
    setModel(incomingCallFor(std::nullopt));
}

void IncomingCallOverlay::setModel(const IncomingCallModel &model)
{
    m_model = model;
    // The label may shorten a long name to fit, while m_model keeps the full one.
    m_name->setElidedText(model.callerName);
    kit::AvatarModel avatar;
    avatar.name = model.callerName;
    avatar.path = model.avatarPath;
    m_avatar->setModel(avatar);
}

// Accepts the call unless it has been answered already. The flag is set before the action runs, so
// an action that leads back to join or dismiss has no further effect, and the stopped timer can't
// decline a call that was accepted.
void IncomingCallOverlay::join()
{
    if (m_answered)
        return;
    m_answered = true;
    m_timeout->stop();
    if (m_actions.join)
        m_actions.join();
}

// Declines under the same rule as join. The card counts as answered even when no action is set,
// and it neither hides nor deletes itself: that is left to the owner.
void IncomingCallOverlay::dismiss()
{
    if (m_answered)
        return;
    m_answered = true;
    m_timeout->stop();
    if (m_actions.dismiss)
        m_actions.dismiss();
}

} // namespace quenli::ui::voice
