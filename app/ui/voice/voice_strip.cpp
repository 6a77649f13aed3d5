/*
 * Builds and paints the sidebar's voice strip. voiceStripFor turns the connection inputs into a
 * plain VoiceStripModel, taking the button rules from callControlBarFor and changing only their
 * look; VoiceStrip::setModel then spreads that model over the child widgets. Clicks travel the
 * other way: a button runs a callback from CallControlActions and changes nothing in the strip
 * itself, so a new look arrives only with the next setModel. The constructor ends by calling
 * setModel with an empty model, so all children have to exist by then.
 */
#include "ui/voice/voice_strip.h"

#include "config/theme_manager.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text_styles.h"
#include "ui/voice/voice_glyphs.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quenli::ui::voice {

using providers::VoiceConnectionState;

namespace {
// Written as 0xAARRGGBB: a green and an orange that stay the same in every theme.
const QColor kConnected(0xFF4CAF50);
const QColor kReconnecting(0xFFFF9800);

/// The strip's look of a bar button: no circle, muted while off.
ControlButtonModel small(ControlButtonModel button)
{
    // Only White is remapped; any other tint the bar chose carries over, so a button that stands
    // out in the bar still does so here.
    if (button.tint == ControlTint::White)
        button.tint = ControlTint::Muted;
    button.fill = ControlFill::None;
    return button;
}

/// The signal glyph before the state text.
class SignalMark final : public QWidget {
public:
    SignalMark(config::ThemeManager &theme, QWidget *parent)
        : QWidget(parent)
        , m_theme(theme)
    {
        setFixedSize(14, 14);
    }
    void setConnected(bool connected)
    {
        m_connected = connected;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintVoiceGlyph(p, m_connected ? VoiceGlyph::Signal : VoiceGlyph::SignalOff, QRectF(rect()),
            m_connected ? kConnected : m_theme.current().extension.mutedForeground);
    }

private:
    config::ThemeManager &m_theme;
    bool m_connected = false;
};
} // namespace

// The room decides visibility alone. State text and buttons are filled in without one too, so a
// hidden strip still holds a complete model.
VoiceStripModel voiceStripFor(const std::optional<QString> &roomId, const VoiceControlInputs &inputs)
{
    VoiceStripModel model;
    model.visible = roomId.has_value();
    model.state = inputs.state;
    switch (inputs.state) {
    case VoiceConnectionState::Disconnected:
        model.stateText = QStringLiteral("Disconnected");
        break;
    case VoiceConnectionState::Connecting:
        model.stateText = QStringLiteral("Connecting...");
        break;
    case VoiceConnectionState::Connected:
        model.stateText = QStringLiteral("Voice Connected");
        break;
    case VoiceConnectionState::Reconnecting:
        model.stateText = QStringLiteral("Reconnecting...");
        break;
    }
    const CallControlBarModel bar = callControlBarFor(inputs, false);
    model.mic = small(bar.mic);
    model.headphones = small(bar.headphones);
    model.camera = small(bar.camera);
    model.screenShare = small(bar.screenShare);
    // Set here in full instead of being taken from the bar, so it is the same in every connection
    // state and does not pass through small().
    model.disconnect
        = { VoiceGlyph::CallEnd, ControlTint::Error, ControlFill::None, true, QStringLiteral("Disconnect") };
    return model;
}

VoiceStrip::VoiceStrip(config::ThemeManager &theme, CallControlActions actions, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("voiceStrip"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(4);
    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    // The mark and the ring share one place at the start of the line: both are 14 by 14 and
    // setModel shows exactly one of them, so the text beside them does not shift when the state
    // changes.
    m_mark = new SignalMark(theme, this);
    line->addWidget(m_mark);
    m_ring = new kit::Spinner(theme, this);
    m_ring->setRing(12, 1.5);
    m_ring->setFixedSize(14, 14);
    line->addWidget(m_ring);
    m_state = new kit::TextLabel(theme, kit::TextRole::Caption, {}, this);
    m_state->setObjectName(QStringLiteral("voiceStrip.state"));
    QFont f = m_state->font();
    f.setWeight(QFont::Medium);
    m_state->setFont(f);
    line->addWidget(m_state, 1);
    column->addLayout(line);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    // Puts a stretch before each button; with the one added after the last, five buttons sit
    // between six equal gaps.
    const auto make = [&](const char *name, std::function<void()> action) {
        auto *button = new ControlButton(theme, this, 26, 16);
        button->setObjectName(QStringLiteral("voiceStrip.") + QLatin1String(name));
        // The enabled flag is read from the button's model at click time, so a later setModel
        // takes effect without reconnecting, and a click on a disabled button does nothing.
        connect(button, &QAbstractButton::clicked, this, [button, action = std::move(action)] {
            if (button->model().enabled && action)
                action();
        });
        row->addStretch(1);
        row->addWidget(button);
        return button;
    };
    m_mic = make("mic", [this] {
        if (m_actions.toggleMute)
            m_actions.toggleMute();
    });
    m_headphones = make("headphones", [this] {
        if (m_actions.toggleDeafen)
            m_actions.toggleDeafen();
    });
    m_camera = make("camera", [this] {
        if (m_actions.toggleCamera)
            m_actions.toggleCamera();
    });
    m_screenShare = make("screenShare", [this] {
        // The icon on show decides between stopping and starting, so a click does what the button
        // displays. Only starting passes the strip along as an argument.
        if (m_model.screenShare.icon == VoiceGlyph::StopScreenShare) {
            if (m_actions.stopScreenShare)
                m_actions.stopScreenShare();
        } else if (m_actions.startScreenShare) {
            m_actions.startScreenShare(this);
        }
    });
    m_disconnect = make("disconnect", [this] {
        if (m_actions.disconnect)
            m_actions.disconnect();
    });
    row->addStretch(1);
    column->addLayout(row);
    connect(&theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    setModel({});
}

void VoiceStrip::setModel(const VoiceStripModel &model)
{
    m_model = model;
    setVisible(model.visible);
    // Connecting and Reconnecting both show the turning ring; the colour chosen below tells them
    // apart.
    const bool turning
        = model.state == VoiceConnectionState::Connecting || model.state == VoiceConnectionState::Reconnecting;
    m_ring->setVisible(turning);
    m_mark->setVisible(!turning);
    // The member is a plain QWidget pointer because SignalMark is local to this source file. The
    // cast holds as long as the constructor stores nothing but a SignalMark there.
    static_cast<SignalMark *>(m_mark)->setConnected(model.state == VoiceConnectionState::Connected);
    // Stays empty for Disconnected and Connecting: the label then falls back to the theme's muted
    // foreground, and the ring has its muted tint.
    std::optional<QColor> colour;
    if (model.state == VoiceConnectionState::Connected)
        colour = kConnected;
    else if (model.state == VoiceConnectionState::Reconnecting)
        colour = kReconnecting;
    m_ring->setFixedColor(colour);
    m_ring->setTint(kit::TextColor::Muted);
    m_state->setElidedText(model.stateText);
    QPalette palette = m_state->palette();
    palette.setColor(QPalette::WindowText, colour.value_or(m_theme.current().extension.mutedForeground));
    m_state->setPalette(palette);
    m_mic->setModel(model.mic);
    m_headphones->setModel(model.headphones);
    m_camera->setModel(model.camera);
    m_screenShare->setModel(model.screenShare);
    m_disconnect->setModel(model.disconnect);
}

// isVisible is also false while a parent is hidden, so the message appears only if the strip
// itself is on show.
void VoiceStrip::showMicrophoneRefused()
{
    if (isVisible())
        kit::showQuenliSnackBar(this,
            QStringLiteral("Microphone permission is required to unmute. Please enable it in your device settings."));
}

void VoiceStrip::paintEvent(QPaintEvent *)
{
    const auto &theme = m_theme.current();
    QPainter p(this);
    p.fillRect(rect(), config::withOpacity(theme.extension.titleBarBackground, 0.3));
    // A hairline along the bottom edge: at a height of 60 it fills the row y = 59.
    p.fillRect(QRect(0, height() - 1, width(), 1), config::withOpacity(theme.extension.borderBase, 0.1));
}

} // namespace quenli::ui::voice
