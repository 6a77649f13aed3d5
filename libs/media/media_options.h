#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quenli::media {

enum class TrackKind { Audio, Video };
enum class TrackSource { Unknown, Microphone, Camera, ScreenShare, ScreenShareAudio };

struct AudioCaptureOptions {
    /// None: the system's default device.
    std::optional<QString> deviceId;
    bool noiseSuppression = true;
    bool echoCancellation = true;
    bool autoGainControl = true;
    bool highPassFilter = true;
    bool typingNoiseDetection = true;
    bool operator==(const AudioCaptureOptions &) const = default;
};

struct CameraCaptureOptions {
    std::optional<QString> deviceId;
    bool frontCamera = true;
    bool autoFocusAndExposure = true;
    int width = 1280;
    int height = 720;
    int fps = 30;
    int maxBitrate = 1'700'000;
    bool operator==(const CameraCaptureOptions &) const = default;
};

/// The largest screen share an engine sends: picture height in lines and
/// frames per second.
struct ScreenShareLimits {
    int maxResolution = 1440;
    int maxFps = 60;
    bool operator==(const ScreenShareLimits &) const = default;
};

/// A screen or window capture. Without a source the engine's default screen.
struct ScreenShareCaptureOptions {
    std::optional<QString> sourceId;
    int width = 1920;
    int height = 1080;
    int fps = 15;
    int presetBitrate = 2'500'000;
    int maxFrameRate = 15;
    bool captureAudio = false;
    bool operator==(const ScreenShareCaptureOptions &) const = default;
};

struct VideoPublishOptions {
    QString codec = QStringLiteral("vp8");
    std::optional<int> maxFramerate;
    std::optional<int> maxBitrate;
    bool simulcast = true;
    QString backupCodec = QStringLiteral("vp8");
    bool backupSimulcast = true;
    /// Empty: the engine's own choice.
    QString degradationPreference;
    bool operator==(const VideoPublishOptions &) const = default;
};

struct AudioPublishOptions {
    bool dtx = true;
    bool red = true;
    int bitrate = 48'000;
    bool preConnectBuffer = false;
    bool operator==(const AudioPublishOptions &) const = default;
};

/// Fixed when a room is created; devices can still be switched later.
struct RoomOptions {
    std::optional<QString> audioOutputDeviceId;
    AudioCaptureOptions audioCapture;
    CameraCaptureOptions cameraCapture;
    ScreenShareCaptureOptions screenShareCapture;
    VideoPublishOptions videoPublish;
    AudioPublishOptions audioPublish;
    bool adaptiveStream = true;
    bool dynacast = true;
    bool operator==(const RoomOptions &) const = default;
};

/// What the local participant publishes while the room connects.
struct ConnectOptions {
    bool microphone = false;
    bool camera = false;
    bool screen = false;
};

struct MediaDevice {
    enum class Kind { AudioInput, AudioOutput, VideoInput };
    QString deviceId;
    QString label;
    Kind kind = Kind::AudioInput;
    bool operator==(const MediaDevice &) const = default;
};

/// One report of the sending connection's statistics.
struct StatsReport {
    QString type;
    QString kind;
    std::optional<double> audioLevel;
};

struct DesktopSource {
    enum class Kind { Screen, Window };
    QString id;
    QString name;
    Kind kind = Kind::Screen;
    /// PNG bytes, empty until the capturer has one.
    QByteArray thumbnail;
    bool operator==(const DesktopSource &) const = default;
};

} // namespace quenli::media
