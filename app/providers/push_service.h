#pragma once

#include "core/clock.h"
#include "services/notification_images.h"
#include "services/notification_policy.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace quenli::core {
class ErrorZone;
class Preferences;
}

namespace quenli::platform {
struct ToastService;
}

namespace quenli::supabase {
class RealtimeChannel;
class SupabaseClient;
}

namespace quenli::providers {

/// Desktop notifications: while the window lacks the focus, a toast for each
/// new channel message the user's settings let through, for each direct
/// message from an unmuted friend and for a ringing call. Toasts of one
/// conversation share a tag and count up; a click opens the conversation.
class PushService final : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString tempDir;
        /// The application icon for toasts without a picture; empty when missing.
        QString iconPath;
        /// The reverse-domain application id (a build setting).
        QString appId = defaultAppId();
    };
    using TapCallback = std::function<void(
        std::optional<QString> channelId, std::optional<QString> friendId, std::optional<QString> serverId)>;

    static constexpr QLatin1String kAppName { "Quenli" };
    static constexpr QLatin1String kActivatorId { "d3b0a5c2-7e1f-4b8a-9c3d-6f2e8a4b1d0e" };
    static constexpr QLatin1String kEnabledKey { "quenli-notif-enabled" };
    static constexpr QLatin1String kSoundKey { "quenli-notif-sound" };
    static QString defaultAppId();

    PushService(supabase::SupabaseClient &client, platform::ToastService *toasts, core::Preferences &preferences,
        core::ErrorZone &zone, const core::Clock &clock, Options options, QObject *parent = nullptr);
    ~PushService() override;

    /// Remembers the signed-in user (users.id), sets up the toast service and,
    /// when it could, opens the "push-messages" and "push-dms" feeds; then,
    /// when a toast click started the process, handles that click.
    void initialize(const QString &userId);
    /// At sign-out: the push registrations of `userId` go, then the feeds,
    /// the user and the counts. The toast service stays set up.
    [[nodiscard]] QCoro::Task<> cleanup(QString userId);
    [[nodiscard]] QCoro::Task<> unregisterToken(QString userId);
    /// Closes both feeds.
    void dispose();

    void setWindowFocused(bool focused) { m_windowFocused = focused; }
    bool windowFocused() const { return m_windowFocused; }
    void setTapCallback(TapCallback callback) { m_onTap = std::move(callback); }
    /// Shows and focuses the window (the first step of a toast click).
    void setShowWindow(std::function<void()> showWindow) { m_showWindow = std::move(showWindow); }

    /// The user opened this channel or conversation: its toast and count go.
    void setActiveContext(const std::optional<QString> &channelId, const std::optional<QString> &dmFriendId);
    [[nodiscard]] QCoro::Task<> showCallNotification(QString callerName, QString friendId, QString friendshipId);
    void dismissCallNotification(const QString &friendshipId);

    /// A new row of "messages" / "direct_messages", as the live feed delivers it.
    [[nodiscard]] QCoro::Task<> handleChannelMessage(QJsonObject row);
    [[nodiscard]] QCoro::Task<> handleDirectMessage(QJsonObject row);
    /// A click on a toast, with its payload.
    void handleToastClick(const QString &payload);

    std::optional<QString> userId() const { return m_userId; }
    int pendingCount(const QString &tag) const { return m_pending.value(tag); }

private:
    struct Sender {
        QString name = QStringLiteral("Unknown");
        std::optional<QString> avatarUrl;
    };

    void reloadPreferences();
    [[nodiscard]] QCoro::Task<std::optional<QJsonObject>> lookup(
        QString table, QString columns, QString keyColumn, QString key);
    [[nodiscard]] QCoro::Task<services::NotificationMode> modeOf(QString table, QString keyColumn, QString key);
    [[nodiscard]] QCoro::Task<Sender> senderOf(QString senderId);
    [[nodiscard]] QCoro::Task<std::optional<QString>> ownUsername();
    [[nodiscard]] QCoro::Task<QString> replaceInvite(QString text);
    [[nodiscard]] QCoro::Task<> showToast(QString title, QString body, QString tag, QJsonObject payload,
        std::optional<QString> avatarUrl, std::optional<QString> senderName);
    std::optional<QString> avatarUrl(const QString &avatarPath) const;
    bool stillFor(const QPointer<PushService> &guard, const QString &userId) const;

    supabase::SupabaseClient &m_client;
    platform::ToastService *m_platformToasts;
    core::Preferences &m_preferences;
    core::ErrorZone &m_zone;
    Options m_options;
    QNetworkAccessManager *m_network;
    services::NotificationImages m_images;
    // Set once the toast service took the application's identity.
    platform::ToastService *m_toasts = nullptr;
    QPointer<supabase::RealtimeChannel> m_messages;
    QPointer<supabase::RealtimeChannel> m_directMessages;
    std::optional<QString> m_userId;
    std::optional<QString> m_ownUsername;
    bool m_windowFocused = true;
    bool m_enabled = true;
    bool m_sound = true;
    QHash<QString, int> m_pending;
    TapCallback m_onTap;
    std::function<void()> m_showWindow;
};

} // namespace quenli::providers
