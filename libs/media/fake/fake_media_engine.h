#pragma once

#include "media/fake/fake_desktop_capturer.h"
#include "media/fake/media_operation.h"
#include "media/media_engine.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <memory>

namespace quenli::media::fake {

class FakeMediaHub;
class FakeMediaRoom;

/// One simulated client's media library. Every operation completes on a
/// later turn; a failing operation throws, a held one waits until released.
/// Operation names for fail() and hold(): "connect", "disconnect",
/// "microphone", "camera", "unpublish", "screenShare", "publishVideo",
/// "createScreenShareTrack", "stats", "enumerateDevices",
/// "setAudioInputDevice", "setAudioOutputDevice", "setVideoInputDevice",
/// "prepareConnection".
class FakeMediaEngine final : public QObject, public MediaEngine {
    Q_OBJECT
public:
    explicit FakeMediaEngine(FakeMediaHub &hub);
    ~FakeMediaEngine() override;

    std::unique_ptr<MediaRoom> createRoom(RoomOptions options) override;
    [[nodiscard]] QCoro::Task<> prepareConnection(QUrl url) override;
    [[nodiscard]] QCoro::Task<QList<MediaDevice>> enumerateDevices() override;
    [[nodiscard]] QCoro::Task<std::shared_ptr<LocalVideoTrack>> createScreenShareTrack(
        ScreenShareCaptureOptions options) override;
    DesktopCapturer &desktopCapturer() override { return m_capturer; }
    ScreenShareLimits screenShareLimits() const override { return m_limits; }
    void setScreenShareLimits(ScreenShareLimits limits) { m_limits = limits; }
    FakeDesktopCapturer &fakeCapturer() { return m_capturer; }

    /// `op` throws `message` until cleared.
    void fail(const QString &op, const QString &message = QStringLiteral("scripted failure"));
    void clearFailure(const QString &op) { m_failures.remove(op); }
    /// `op` waits until released.
    void hold(const QString &op) { m_held.insert(op); }
    void release(const QString &op);

    void setDevices(QList<MediaDevice> devices) { m_devices = std::move(devices); }
    /// What publisherStats() gives; nullopt: no sending connection.
    void setStats(std::optional<QList<StatsReport>> stats) { m_stats = std::move(stats); }
    const std::optional<QList<StatsReport>> &stats() const { return m_stats; }
    void setLocalAudioLevel(double level) { m_localLevel = level; }
    double localAudioLevel() const { return m_localLevel; }

    /// Rooms created and not yet deleted, oldest first.
    QList<FakeMediaRoom *> rooms() const;
    /// The newest live room, or null.
    FakeMediaRoom *lastRoom() const;
    /// The options of every room created, in order.
    const QList<RoomOptions> &roomOptions() const { return m_roomOptions; }

    const QList<MediaOperation> &log() const { return m_log; }
    QList<MediaOperation> operations(const QString &op) const;
    void clearLog() { m_log.clear(); }

    // For the fake's parts.
    void record(const QString &op, QVariantMap args);
    [[nodiscard]] QCoro::Task<> step(QString op);
    QString nextSid(QStringView prefix);

private:
    FakeMediaHub &m_hub;
    FakeDesktopCapturer m_capturer;
    ScreenShareLimits m_limits;
    QList<QPointer<FakeMediaRoom>> m_rooms;
    QList<RoomOptions> m_roomOptions;
    QList<MediaOperation> m_log;
    QHash<QString, QString> m_failures;
    QSet<QString> m_held;
    QList<MediaDevice> m_devices;
    std::optional<QList<StatsReport>> m_stats;
    double m_localLevel = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quenli::media::fake
