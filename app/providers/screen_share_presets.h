#pragma once

#include "media/media_options.h"

#include <QString>

#include <optional>

namespace quenli::providers {

/// What the screen-share picker chose; nothing given stops sharing, or
/// shares the default screen.
struct ScreenShareRequest {
    std::optional<QString> desktopSourceId;
    std::optional<int> fps;
    /// Picture height in lines.
    std::optional<int> resolution;
};

/// The share's bitrate in kbit/s for a resolution and frame rate (3000 for
/// pairs outside the table).
int screenShareBitrateKbps(int resolution, int fps);
/// The capture size, rate and preset bitrate for a resolution and frame rate.
media::ScreenShareCaptureOptions screenShareCapturePreset(int resolution, int fps);

} // namespace quenli::providers
