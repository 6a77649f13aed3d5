#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace quenli::ui::voice {

/// The line glyphs of calls and voice: the control buttons, the marks on
/// tiles and the connection mark, drawn so they look the same everywhere.
enum class VoiceGlyph {
    Mic,
    MicOff,
    Headset,
    HeadsetOff,
    VideoCamera,
    VideoCameraOff,
    ScreenShare,
    StopScreenShare,
    Screen,
    RingVolume,
    Call,
    CallEnd,
    Signal,
    SignalOff,
    Close,
    Visibility,
    GridView,
    FeaturedVideo,
    Tune,
    DropDown,
    Speaker,
    SpeakerOff,
    Replay,
    Person,
};

void paintVoiceGlyph(QPainter &p, VoiceGlyph glyph, const QRectF &box, const QColor &color);

} // namespace quenli::ui::voice
