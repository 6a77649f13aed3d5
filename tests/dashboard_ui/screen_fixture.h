#pragma once

#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "module/app_context.h"
#include "module/backend_session.h"
#include "providers/backend_client.h"
#include "shell/connectivity_notifier.h"
#include "supabase/secret_store.h"
#include "support/coro_test.h"
#include "support/fake_platform.h"
#include "support/fake_realtime_server.h"
#include "support/fake_transport.h"
#include "ui/dashboard/dashboard_screen.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace quenli::testing {

inline QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

inline QByteArray body(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

inline QJsonObject userRow(const QString &id, const QString &name)
{
    return QJsonObject { { s(u"id"), id }, { s(u"auth_id"), id == s(u"me") ? s(u"u-1") : s(u"a-") + id },
        { s(u"username"), name }, { s(u"display_name"), name }, { s(u"status"), s(u"online") },
        { s(u"last_seen"), s(u"2026-01-01T00:00:00Z") }, { s(u"created_at"), s(u"2025-01-01T00:00:00Z") } };
}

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
struct ScreenFixture {
    /// `callTimeout`: how long the call card waits; short only where the
    /// time-out itself is tested, so a slow run never dismisses it early.
    explicit ScreenFixture(std::chrono::milliseconds callTimeout = std::chrono::seconds(30))
    {
        realtime.listen();
        core::Timings timings;
        timings.realtimeBackoffUnit = std::chrono::milliseconds(5);
        timings.drawerSlide = std::chrono::milliseconds(20);
        timings.resizeHandleHover = std::chrono::milliseconds(5);
        timings.resizeHandleFade = std::chrono::milliseconds(5);
        timings.incomingCallSlide = std::chrono::milliseconds(5);
        timings.incomingCallTimeout = callTimeout;
        timings.bannerSlide = std::chrono::milliseconds(5);
        timings.themeAnimation = std::chrono::milliseconds(0);
        module::AppContext::Options options;
        options.preferencesPath = dir.filePath(s(u"prefs.json"));
        options.timings = timings;
        options.clock = clock;
        context = std::make_unique<module::AppContext>(fakes.services, options);
        context->errorZone().setHandler([this](std::exception_ptr error) { errors.append(error); });
        auto fakeTransport = std::make_unique<FakeTransport>();
        transport = fakeTransport.get();
        auto store = std::make_unique<supabase::InMemorySecretStore>();
        secrets = store.get();
        auto session = std::make_unique<module::BackendSession>(*context,
            supabase::ClientOptions { realtime.baseUrl(), s(u"anon-key") }, std::move(fakeTransport), std::move(store));
        backend = session.get();
        context->setBackend(std::move(session));
        connectivity = std::make_unique<shell::ConnectivityNotifier>(&fakes.connectivity);
        themeMode = std::make_unique<config::ThemeModeNotifier>(context->preferences());
        theme = std::make_unique<config::ThemeManager>(*themeMode, nullptr, std::chrono::milliseconds(0));
        transport->answerEverything(200, "[]");
        // The one object read at start: an empty list would fail it as "no rows".
        transport->always("GET", s(u"/rest/v1/users?select=server_order&id=eq.me"), 200,
            body(QJsonObject { { s(u"server_order"), QJsonArray {} } }));
    }

    ~ScreenFixture()
    {
        screen.reset();
        // Detached work ends before the session goes: its answers would
        // resume coroutines of a client that no longer exists.
        transport->release();
        const auto quiet = [this] { return transport->inFlight() == 0; };
        waitUntil([&] { return quiet() && (QCoreApplication::processEvents(), quiet()); });
    }

    /// Restores the stored sign-in of "me"; the profile loads.
    void signIn()
    {
        const QByteArray answer = QByteArray("{\"access_token\":\"access\",\"refresh_token\":\"refresh\","
                                             "\"token_type\":\"bearer\",\"expires_in\":3600,\"expires_at\":")
            + QByteArray::number(clock->now().microseconds() / 1'000'000 + 3600)
            + QByteArray(",\"user\":{\"id\":\"u-1\",\"email\":\"me@example.com\"}}");
        const auto session = supabase::Session::fromStored(QJsonDocument::fromJson(answer).object());
        runTask(secrets->write(backend->client().storageKey(),
            QString::fromUtf8(QJsonDocument(session->toJson()).toJson(QJsonDocument::Compact))));
        const QJsonArray me { userRow(s(u"me"), s(u"me")) };
        transport->on("GET", s(u"auth_id=eq.u-1"), 200, body(me));
        transport->on("GET", s(u"auth_id=eq.u-1"), 200, body(me));
        runTask(providers::initializeBackendClient(backend->client()));
        backend->auth().currentUserProvider.get();
        QVERIFY(waitUntil([this] { return backend->auth().currentUserProvider.read() != nullptr; }));
    }

    flows::DashboardDeps deps()
    {
        return flows::DashboardDeps { .backend = *backend,
            .window = fakes.window,
            .connectivity = *connectivity,
            .preferences = context->preferences(),
            .zone = context->errorZone(),
            .clock = *clock,
            .timings = context->timings(),
            .updates = nullptr,
            .updatePrompt = nullptr,
            .lifecycle = &fakes.lifecycle,
            .files = &fakes.files };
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

    /// Lets deferred rebuilds and detached requests run, until the fakes go quiet.
    void settle() { QVERIFY(waitUntilQuiet()); }

    template <class W = QWidget> W *find(const QString &name) const
    {
        return screen ? screen->findChild<W *>(name) : nullptr;
    }

    /// A user in the cache, as the dashboard's loads would put them there.
    void cacheUser(const QString &id, const QString &name)
    {
        backend->auth().userCacheProvider.get().updateLocal(id, models::User::fromJson(userRow(id, name)));
    }

    QTemporaryDir dir;
    std::shared_ptr<core::ManualClock> clock
        = std::make_shared<core::ManualClock>(core::UtcTime::fromMicroseconds(1767225600LL * 1'000'000));
    FakePlatform fakes;
    FakeRealtimeServer realtime;
    QList<std::exception_ptr> errors;
    std::unique_ptr<module::AppContext> context;
    FakeTransport *transport = nullptr;
    supabase::InMemorySecretStore *secrets = nullptr;
    module::BackendSession *backend = nullptr;
    std::unique_ptr<shell::ConnectivityNotifier> connectivity;
    std::unique_ptr<config::ThemeModeNotifier> themeMode;
    std::unique_ptr<config::ThemeManager> theme;
    std::unique_ptr<ui::dashboard::DashboardScreen> screen;
};

} // namespace quenli::testing
