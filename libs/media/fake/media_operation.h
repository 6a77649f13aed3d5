#pragma once

#include "media/media_options.h"

#include <QString>
#include <QVariantMap>

namespace quenli::media::fake {

/// One call the stand-in engine received, for assertions.
struct MediaOperation {
    QString op;
    QVariantMap args;
};

/// "microphone", "camera", "screen_share", "screen_share_audio", "unknown".
QString sourceName(TrackSource source);

} // namespace quenli::media::fake
