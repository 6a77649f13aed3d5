#pragma once

#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "support/coro_test.h"
#include "support/session_fixture.h"
#include "ui/dashboard/dashboard_screen.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace quenli::testing {

inline models::Friendship friendship(const QString &id, const QString &friendId,
    models::CallStatus call = models::CallStatus::Idle, std::optional<QString> caller = std::nullopt)
{
    models::Friendship link;
    link.id = id;
    link.requesterId = friendId;
    link.addresseeId = s(u"me");
    link.status = models::FriendshipStatus::Accepted;
    link.callStatus = call;
    link.callCallerId = std::move(caller);
    return link;
}

/// The main screen over a backend session on a fake transport (every request
/// not scripted answers an empty list) and a fake real-time server.
struct ScreenFixture : SessionFixture {
    /// `callTimeout`: how long the call card waits; short only where the
    /// time-out itself is tested, so a slow run never dismisses it early.
    /// `media`: the session's media engine, for tests that enter a room.
    explicit ScreenFixture(std::chrono::milliseconds callTimeout = std::chrono::seconds(30),
        std::unique_ptr<media::MediaEngine> media = nullptr)
        : SessionFixture(timings(callTimeout), std::move(media))
    {
        themeMode = std::make_unique<config::ThemeModeNotifier>(context->preferences());
        theme = std::make_unique<config::ThemeManager>(*themeMode, nullptr, std::chrono::milliseconds(0));
        // The one object read at start: an empty list would fail it as "no rows".
        transport->always("GET", s(u"/rest/v1/users?select=server_order&id=eq.me"), 200,
            body(QJsonObject { { s(u"server_order"), QJsonArray {} } }));
    }

    ~ScreenFixture() override
    {
        screen.reset();
        endDetachedWork();
    }

    static core::Timings timings(std::chrono::milliseconds callTimeout)
    {
        core::Timings timings;
        timings.drawerSlide = std::chrono::milliseconds(20);
        timings.resizeHandleHover = std::chrono::milliseconds(5);
        timings.resizeHandleFade = std::chrono::milliseconds(5);
        timings.incomingCallSlide = std::chrono::milliseconds(5);
        timings.incomingCallTimeout = callTimeout;
        timings.bannerSlide = std::chrono::milliseconds(5);
        timings.themeAnimation = std::chrono::milliseconds(0);
        return timings;
    }

    /// Opens the screen at `size`, shown and drawn.
    ui::dashboard::DashboardScreen &open(QSize size = QSize(1200, 800))
    {
        screen = std::make_unique<ui::dashboard::DashboardScreen>(deps(), *theme);
        screen->resize(size);
        screen->show();
        settle();
        // The call cells follow the friendship list: tests that set them
        // directly wait for its first load, which would overwrite them.
        waitUntil([this] { return backend->social().friendshipsProvider.read().isLoaded; });
        settle(); // watchers hear a publication one turn later
        return *screen;
    }

    template <class W = QWidget> W *find(const QString &name) const
    {
        return screen ? screen->findChild<W *>(name) : nullptr;
    }

    /// A user in the cache, as the dashboard's loads would put them there.
    void cacheUser(const QString &id, const QString &name)
    {
        backend->auth().userCacheProvider.get().updateLocal(id, models::User::fromJson(userRow(id, name)));
    }

    std::unique_ptr<config::ThemeModeNotifier> themeMode;
    std::unique_ptr<config::ThemeManager> theme;
    std::unique_ptr<ui::dashboard::DashboardScreen> screen;
};

/// A channel of the server s1, in `category` when one is given.
inline QJsonObject channelRow(const QString &id, const QString &type = s(u"text"), const QString &category = {})
{
    return QJsonObject { { s(u"id"), id }, { s(u"server_id"), s(u"s1") }, { s(u"name"), id }, { s(u"type"), type },
        { s(u"category_id"), category.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(category) },
        { s(u"created_at"), s(u"2026-01-01T00:00:00Z") } };
}

} // namespace quenli::testing
