#pragma once

#include "ui/voice/call_control_bar.h"
#include "ui/voice/call_controls_model.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace quenli::ui::kit {
class Spinner;
class TextLabel;
} // namespace quenli::ui::kit

namespace quenli::ui::voice {

/// The sidebar's voice strip as shown: nothing without a room.
struct VoiceStripModel {
    bool visible = false;
    providers::VoiceConnectionState state = providers::VoiceConnectionState::Disconnected;
    /// "Disconnected", "Connecting...", "Voice Connected", "Reconnecting...".
    QString stateText;
    ControlButtonModel mic;
    ControlButtonModel headphones;
    ControlButtonModel camera;
    ControlButtonModel screenShare;
    ControlButtonModel disconnect;
    bool operator==(const VoiceStripModel &) const = default;
};

/// The call bar's rules (nothing but Disconnect before the room connects;
/// unmuting, the camera and sharing only with the room's permission) in
/// the strip's muted look.
VoiceStripModel voiceStripFor(const std::optional<QString> &roomId, const VoiceControlInputs &inputs);

/// The own-user panel's strip while in a room, a server voice channel or a
/// call: the connection's state over the microphone, headphones, camera,
/// screen share and disconnect buttons.
class VoiceStrip final : public QWidget {
    Q_OBJECT
public:
    VoiceStrip(config::ThemeManager &theme, CallControlActions actions, QWidget *parent = nullptr);

    void setModel(const VoiceStripModel &model);
    const VoiceStripModel &model() const { return m_model; }
    kit::TextLabel *stateLabel() const { return m_state; }
    /// Tells, while shown, that unmuting was refused for want of a microphone.
    void showMicrophoneRefused();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    CallControlActions m_actions;
    VoiceStripModel m_model;
    QWidget *m_mark;
    kit::Spinner *m_ring;
    kit::TextLabel *m_state;
    ControlButton *m_mic;
    ControlButton *m_headphones;
    ControlButton *m_camera;
    ControlButton *m_screenShare;
    ControlButton *m_disconnect;
};

} // namespace quenli::ui::voice
