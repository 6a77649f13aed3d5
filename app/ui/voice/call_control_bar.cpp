/*
 * The voice controls are painted and clicked through here. A model handed to the bar is split
 * among its buttons, and the row is then laid out again, since Ring may have come or gone. A click
 * runs the other way: the button's signal reaches a handler that checks the button's model and
 * calls the matching callback, if one was given. The click itself changes no model, so the new
 * look comes with the next setModel.
 */
#include "ui/voice/call_control_bar.h"

#include "config/theme_manager.h"

#include <QCursor>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QToolTip>

namespace quenli::ui::voice {

namespace {
const QColor kGreen(0xFF3BA55C);

// Resolved at paint time against the current theme, so a model keeps a tint's role and needs no
// rebuilding when the theme changes.
QColor tintColor(ControlTint tint, const config::Theme &theme)
{
    switch (tint) {
    case ControlTint::White:
        return Qt::white;
    case ControlTint::Error:
        return theme.extension.errorForeground;
    case ControlTint::Green:
        return kGreen;
    case ControlTint::Muted:
        return theme.extension.mutedForeground;
    case ControlTint::Accent:
        return theme.extension.accent;
    }
    return Qt::white;
}

QColor fillColor(ControlFill fill, const config::Theme &theme)
{
    switch (fill) {
    case ControlFill::Plain:
        return QColor(255, 255, 255, int(std::lround(255 * 0.1)));
    case ControlFill::Raised:
        return QColor(255, 255, 255, int(std::lround(255 * 0.15)));
    case ControlFill::Error:
        return theme.extension.errorForeground;
    case ControlFill::None:
        return Qt::transparent;
    }
    return Qt::transparent;
}
} // namespace

ControlButton::ControlButton(config::ThemeManager &theme, QWidget *parent, int side, int iconSide)
    : QAbstractButton(parent)
    , m_theme(theme)
    , m_side(side)
    , m_iconSide(iconSide)
{
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    m_tooltipDelay.setSingleShot(true);
    m_tooltipDelay.setInterval(kTooltipDelayMs);
    // Both the pointer and the text are looked up when the timer fires, so a model changed during
    // the wait shows its new wording.
    connect(&m_tooltipDelay, &QTimer::timeout, this, [this] {
        if (underMouse())
            QToolTip::showText(QCursor::pos(), m_model.tooltip, this);
    });
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void ControlButton::setModel(const ControlButtonModel &model)
{
    if (model == m_model)
        return;
    m_model = model;
    // Disabled buttons keep their tooltip (it says why), so the button is not disabled for Qt.
    setToolTip(model.tooltip);
    setAccessibleName(model.tooltip);
    update();
}

bool ControlButton::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        // Shown by the shorter delay below instead.
        return true;
    case QEvent::Enter:
        m_tooltipDelay.start();
        break;
    case QEvent::Leave:
        m_tooltipDelay.stop();
        QToolTip::hideText();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // Qt still sees the button as enabled, so presses have to be stopped here; accepting them
        // also keeps them from going on to the parent widget. Enter and Leave pass, which lets the
        // tooltip explain a disabled control.
        if (!m_model.enabled) {
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void ControlButton::paintEvent(QPaintEvent *)
{
    const auto &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor(m_model.fill, theme));
    p.drawEllipse(QRectF(rect()));
    QColor icon = tintColor(m_model.tint, theme);
    if (!m_model.enabled)
        icon.setAlphaF(icon.alphaF() * 0.3);
    const QRectF box(QPointF((m_side - m_iconSide) / 2.0, (m_side - m_iconSide) / 2.0), QSizeF(m_iconSide, m_iconSide));
    paintVoiceGlyph(p, m_model.icon, box, icon);
}

CallControlBar::CallControlBar(config::ThemeManager &theme, CallControlActions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("callControls"));
    const auto make = [&](const char *name) {
        auto *button = new ControlButton(theme, this);
        button->setObjectName(QStringLiteral("callControls.") + QLatin1String(name));
        return button;
    };
    m_mic = make("mic");
    m_headphones = make("headphones");
    m_camera = make("camera");
    m_screenShare = make("screenShare");
    m_ring = make("ring");
    m_disconnect = make("disconnect");

    const auto on = [this](ControlButton *button, auto action) {
        connect(button, &QAbstractButton::clicked, this, [this, button, action] {
            // The mouse is already stopped in event(), but a click made by code, such as click(),
            // gets past that and would run the action without this check.
            if (button->model().enabled)
                action(*this);
        });
    };
    on(m_mic, [](CallControlBar &bar) {
        if (bar.m_actions.toggleMute)
            bar.m_actions.toggleMute();
    });
    on(m_headphones, [](CallControlBar &bar) {
        if (bar.m_actions.toggleDeafen)
            bar.m_actions.toggleDeafen();
    });
    on(m_camera, [](CallControlBar &bar) {
        if (bar.m_actions.toggleCamera)
            bar.m_actions.toggleCamera();
    });
    on(m_screenShare, [](CallControlBar &bar) {
        // The shown icon decides between stopping and starting, so a model has to carry
        // StopScreenShare whenever the user is sharing.
        if (bar.m_model.screenShare.icon == VoiceGlyph::StopScreenShare) {
            if (bar.m_actions.stopScreenShare)
                bar.m_actions.stopScreenShare();
        } else if (bar.m_actions.startScreenShare) {
            bar.m_actions.startScreenShare(&bar);
        }
    });
    on(m_ring, [](CallControlBar &bar) {
        if (bar.m_actions.ring)
            bar.m_actions.ring();
    });
    on(m_disconnect, [](CallControlBar &bar) {
        if (bar.m_actions.disconnect)
            bar.m_actions.disconnect();
    });
    // Runs last because it needs the buttons to exist. Default inputs are disconnected, so only
    // Disconnect responds until the owner sets a model.
    setModel(callControlBarFor({}, false));
}

void CallControlBar::setModel(const CallControlBarModel &model)
{
    // Copied because the ring entry may be dropped below; model() then returns what is shown,
    // which can differ from what was passed in.
    m_model = model;
    // Ring shows only when offered and wanted.
    if (!m_actions.ring)
        m_model.ring.reset();
    m_mic->setModel(m_model.mic);
    m_headphones->setModel(m_model.headphones);
    m_camera->setModel(m_model.camera);
    m_screenShare->setModel(m_model.screenShare);
    m_ring->setVisible(m_model.ring.has_value());
    if (m_model.ring)
        m_ring->setModel(*m_model.ring);
    m_disconnect->setModel(m_model.disconnect);
    placeButtons();
}

void CallControlBar::placeButtons()
{
    QList<ControlButton *> row { m_mic, m_headphones, m_camera, m_screenShare };
    if (m_model.ring)
        row.append(m_ring);
    const int side = ControlButton::kSide;
    // Disconnect is the extra button, set off by 16 instead of 12. Four buttons give 5 * 44 + 3 *
    // 12 + 16 = 272; with Ring it is 6 * 44 + 4 * 12 + 16 = 328.
    const int width = int(row.size() + 1) * side + int(row.size() - 1) * 12 + 16;
    int x = (this->width() - width) / 2;
    const int y = height() - 12 - side;
    for (ControlButton *button : std::as_const(row)) {
        button->move(x, y);
        x += side + 12;
    }
    // The loop has already added a gap of 12 after the last button, which is swapped for 16 here.
    // In a bar 600 wide without Ring, the row starts at 164, the loop ends at 388 and Disconnect
    // covers 392 to 436, which leaves 164 on the right too.
    m_disconnect->move(x - 12 + 16, y);
}

QRegion CallControlBar::buttonArea() const
{
    QRegion area;
    for (const ControlButton *button : { m_mic, m_headphones, m_camera, m_screenShare, m_ring, m_disconnect }) {
        // Asks whether the button would show if the bar did, so the area is also right while the
        // bar is hidden, when isVisible() would be false throughout. A withheld Ring is hidden by
        // itself and drops out.
        if (button->isVisibleTo(this))
            area += button->geometry();
    }
    return area;
}

void CallControlBar::resizeEvent(QResizeEvent *)
{
    placeButtons();
}

QSize CallControlBar::sizeHint() const
{
    // Without a layout the base width is -1, meaning no preference, so only the height is
    // suggested.
    return { QWidget::sizeHint().width(), kHeight };
}

void CallControlBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient shade(QPointF(0, height()), QPointF(0, 0));
    shade.setColorAt(0, QColor(0, 0, 0, int(std::lround(255 * 0.7))));
    shade.setColorAt(1, Qt::transparent);
    p.fillRect(rect(), shade);
}

} // namespace quenli::ui::voice
