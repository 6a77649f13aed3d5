#pragma once

#include "ui/voice/call_controls_model.h"

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::voice {

/// What the controls do. Ring may be left empty: the bar then has no Ring button.
struct CallControlActions {
    std::function<void()> toggleMute;
    std::function<void()> toggleDeafen;
    std::function<void()> toggleCamera;
    /// Asks what to share over the page of `from`, then shares it (nothing
    /// when the choice is cancelled).
    std::function<void(QWidget *from)> startScreenShare;
    std::function<void()> stopScreenShare;
    std::function<void()> ring;
    std::function<void()> disconnect;
};

/// One round control: a circle (44 pixels, its glyph 22, unless told
/// otherwise) with its glyph, the glyph faint while the control is
/// disabled; its tooltip shows after 400 ms.
class ControlButton final : public QAbstractButton {
    Q_OBJECT
public:
    ControlButton(config::ThemeManager &theme, QWidget *parent = nullptr, int side = kSide, int iconSide = 22);

    void setModel(const ControlButtonModel &model);
    const ControlButtonModel &model() const { return m_model; }
    QSize sizeHint() const override { return { m_side, m_side }; }

    static constexpr int kSide = 44;
    static constexpr int kTooltipDelayMs = 400;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    int m_side;
    int m_iconSide;
    ControlButtonModel m_model;
    QTimer m_tooltipDelay;
};

/// The row of round controls at the foot of a call or voice channel:
/// microphone, headphones, camera, screen share, Ring when offered, and
/// Disconnect, centred over a gradient that darkens towards the bottom.
class CallControlBar final : public QWidget {
    Q_OBJECT
public:
    CallControlBar(config::ThemeManager &theme, CallControlActions actions, QWidget *parent = nullptr);

    void setModel(const CallControlBarModel &model);
    const CallControlBarModel &model() const { return m_model; }
    bool offersRing() const { return bool(m_actions.ring); }
    QSize sizeHint() const override;
    /// Where its shown buttons stand, in its own coordinates.
    QRegion buttonArea() const;

    /// 24 above the row, then the row within 12 above and below.
    static constexpr int kHeight = 24 + 12 + ControlButton::kSide + 12;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeButtons();

    CallControlActions m_actions;
    CallControlBarModel m_model;
    ControlButton *m_mic;
    ControlButton *m_headphones;
    ControlButton *m_camera;
    ControlButton *m_screenShare;
    ControlButton *m_ring;
    ControlButton *m_disconnect;
};

} // namespace quenli::ui::voice
