#pragma once

#include "media_double/node_script.h"

#include <QUrl>

#include <optional>

namespace quenli::testing {

/// A real client of the media server (@livekit/rtc-node through
/// tests/media_double/rtc_tone.js) that publishes or measures a tone.
class RtcToneClient {
public:
    struct Measured {
        QString from;
        double frequency = 0;
        double rmsDbfs = 0;
        /// Whom the server named a speaker while it listened.
        QStringList speakers;
    };

    /// Joins with `token` and publishes a tone; true once it is published.
    bool publish(const QUrl &url, const QString &token, double hz);
    /// Joins with `token` and measures one second of the first audio track
    /// of `from`; nullopt when it got none in time.
    std::optional<Measured> receive(const QUrl &url, const QString &token, const QString &from);
    /// What it wrote to standard error.
    QString log() { return m_script.log(); }

private:
    NodeScript m_script;
};

} // namespace quenli::testing
