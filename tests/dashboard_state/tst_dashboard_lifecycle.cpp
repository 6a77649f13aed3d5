#include "tst_dashboard_lifecycle.h"

#include "dashboard_fixture.h"
#include "flows/dashboard_persistence.h"
#include "providers/notification_banner_notifier.h"
#include "services/update_service.h"

using namespace quenli;
using namespace quenli::testing;
using platform::Lifecycle;

namespace {

void scriptTwoServers(DashboardFixture &f)
{
    f.scriptServers({ { s(u"s1"), QJsonArray { channelRow(s(u"c1"), s(u"s1")), channelRow(s(u"c2"), s(u"s1")) } },
        { s(u"s2"), QJsonArray { channelRow(s(u"c3"), s(u"s2")), channelRow(s(u"c4"), s(u"s2")) } } });
}

int marksOf(DashboardFixture &f, const QByteArray &id)
{
    int marks = 0;
    for (const auto &request : f.transport->requests()) {
        if (request.method == "POST" && targetOf(request).contains(s(u"_last_read")) && request.body.contains(id))
            ++marks;
    }
    return marks;
}

struct SilentPrompt final : services::UpdatePrompt {
    bool pageExists() const override { return true; }
    QCoro::Task<quenli::services::InstallAnswer> askToInstall(QString, bool) override
    {
        co_return quenli::services::InstallAnswer::Later;
    }
    void openProgress() override { }
    void setProgress(std::optional<double>) override { }
    void closeProgress() override { }
};

struct RefusingInstaller final : services::UpdateInstaller {
    QCoro::Task<bool> launch(QString) override { co_return false; }
};

} // namespace

void TestDashboardLifecycle::focusGainMarksTheOpenViewRead()
{
    DashboardFixture f;
    f.signIn();
    scriptTwoServers(f);
    openFirstChannel(f);
    f.backend->social().selectedFriendIdProvider.set(s(u"f1"));
    f.settle();
    const int channelMarks = marksOf(f, "\"c1\"");
    const int friendMarks = marksOf(f, "\"f1\"");

    f.fakes.window.emitEvent([](platform::WindowListener *l) { l->onBlur(); });
    f.settle();
    QVERIFY(!f.state->isFocused());
    QVERIFY(!f.backend->push().windowFocused());
    QCOMPARE(marksOf(f, "\"c1\""), channelMarks);

    f.fakes.window.emitEvent([](platform::WindowListener *l) { l->onFocus(); });
    f.settle();
    QVERIFY(f.state->isFocused());
    QVERIFY(f.backend->push().windowFocused());
    QCOMPARE(marksOf(f, "\"c1\""), channelMarks + 1);
    QCOMPARE(marksOf(f, "\"f1\""), friendMarks + 1);
}

void TestDashboardLifecycle::lifecycleMapping_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("resumes");
    QTest::addColumn<bool>("presenceRunning");

    // Steps: a platform state, or a window change ("tray", "minimise", "show").
    QTest::newRow("focus moving to another window and back") << s(u"inactive resumed") << 0 << true;
    QTest::newRow("back from the tray") << s(u"tray inactive show resumed") << 1 << true;
    QTest::newRow("minimised and restored") << s(u"minimise inactive show resumed") << 1 << true;
    QTest::newRow("hidden by the platform") << s(u"hidden resumed") << 1 << true;
    QTest::newRow("paused outside a call") << s(u"paused") << 0 << false;
    QTest::newRow("ending") << s(u"detached") << 0 << false;
}

void TestDashboardLifecycle::lifecycleMapping()
{
    QFETCH(QString, steps);
    QFETCH(int, resumes);
    QFETCH(bool, presenceRunning);

    DashboardFixture f;
    f.signIn();
    scriptTwoServers(f);
    f.fakes.window.visible = true;
    f.fakes.window.focused = true;
    openFirstChannel(f);
    auto &presence = f.backend->presence().presenceServiceProvider.get();
    QVERIFY(waitUntil([&] { return presence.heartbeatRunning(); }));
    const int joins = f.realtime.joinsOf(s(u"unread-global")).size();

    for (const QString &step : steps.split(QLatin1Char(' '))) {
        if (step == s(u"tray"))
            f.fakes.window.visible = false;
        else if (step == s(u"minimise"))
            f.fakes.window.minimized = true;
        else if (step == s(u"show"))
            f.fakes.window.visible = true, f.fakes.window.minimized = false;
        else if (step == s(u"inactive"))
            f.fakes.lifecycle.set(Lifecycle::Inactive);
        else if (step == s(u"resumed"))
            f.fakes.lifecycle.set(Lifecycle::Resumed);
        else if (step == s(u"hidden"))
            f.fakes.lifecycle.set(Lifecycle::Hidden);
        else if (step == s(u"paused"))
            f.fakes.lifecycle.set(Lifecycle::Paused);
        else if (step == s(u"detached"))
            f.fakes.lifecycle.set(Lifecycle::Detached);
    }
    f.settle();
    // A resume renews five of the global channels; "channels-realtime" stays.
    QCOMPARE(f.realtime.joinsOf(s(u"unread-global")).size() - joins, resumes);
    QCOMPARE(f.realtime.joinsOf(s(u"channels-realtime")).size(), 1);
    QCOMPARE(presence.heartbeatRunning(), presenceRunning);
}

void TestDashboardLifecycle::navigationFromToastAndBanner()
{
    DashboardFixture f;
    f.signIn();
    scriptTwoServers(f);
    openFirstChannel(f);
    int drawerCloses = 0;
    QObject::connect(f.state.get(), &flows::DashboardFlow::closeDrawersRequested, [&] { ++drawerCloses; });

    f.state->onNotificationTap(s(u"c4"), std::nullopt, s(u"s2"));
    QCOMPARE(f.selectedServer(), s(u"s2"));
    QCOMPARE(f.selectedChannel(), s(u"c4"));
    QCOMPARE(f.state->serverChannelMap().value(s(u"s2")), s(u"c4"));
    QVERIFY(waitUntil([&] { return f.realtime.isJoined(s(u"messages-c4")); }));

    f.state->onNotificationTap(std::nullopt, s(u"f1"), std::nullopt);
    QCOMPARE(f.selectedServer(), std::nullopt);
    QCOMPARE(f.selectedChannel(), std::nullopt);
    QCOMPARE(f.selectedFriend(), s(u"f1"));

    providers::NotificationBannerData banner;
    banner.id = s(u"1");
    banner.channelId = s(u"c2");
    banner.serverId = s(u"s1");
    f.state->onBannerTap(banner);
    QCOMPARE(f.selectedFriend(), std::nullopt);
    QCOMPARE(f.selectedServer(), s(u"s1"));
    QCOMPARE(f.selectedChannel(), s(u"c2"));

    // Neither a friend nor a channel with its server: the selection stays.
    f.state->onNotificationTap(s(u"c3"), std::nullopt, std::nullopt);
    QCOMPARE(f.selectedChannel(), s(u"c2"));
    QCOMPARE(drawerCloses, 4);
    f.settle();
    QCOMPARE(f.selectedChannel(), s(u"c2"));
}

void TestDashboardLifecycle::callToastFollowsTheRingingCall()
{
    DashboardFixture f;
    f.signIn();
    scriptTwoServers(f);
    openFirstChannel(f);
    f.backend->auth().userCacheProvider.get().updateLocal(
        s(u"bob"), models::User::fromJson(userRow(s(u"bob"), s(u"Bob"))));
    models::Friendship call;
    call.id = s(u"fr1");
    call.requesterId = s(u"bob");
    call.addresseeId = s(u"me");
    call.status = models::FriendshipStatus::Accepted;
    call.callStatus = models::CallStatus::Ringing;
    call.callCallerId = s(u"bob");
    auto &incoming = f.backend->voice().incomingCallProvider;

    // Focused: the in-window card, no toast.
    incoming.set(call);
    incoming.set(std::nullopt);
    f.settle();
    QVERIFY(f.fakes.toasts.shown.isEmpty());

    f.state->setFocused(false);
    incoming.set(call);
    QVERIFY(waitUntil([&] { return !f.fakes.toasts.shown.isEmpty(); }));
    QCOMPARE(f.fakes.toasts.shown.last().tag, s(u"call-fr1"));
    QVERIFY(f.fakes.toasts.shown.last().body.contains(s(u"Bob")));
    incoming.set(std::nullopt);
    QVERIFY(f.fakes.log.contains(s(u"toasts.remove call-fr1")));

    // Joined from the card: the conversation with that caller opens, even
    // when another call rings by then.
    models::Friendship other = call;
    other.id = s(u"fr2");
    other.requesterId = s(u"carol");
    other.callCallerId = s(u"carol");
    incoming.set(other);
    f.state->onIncomingCallJoined(call);
    QCOMPARE(f.selectedServer(), std::nullopt);
    QCOMPARE(f.selectedFriend(), s(u"bob"));
}

void TestDashboardLifecycle::reconnectReloads()
{
    DashboardFixture f;
    f.signIn();
    scriptTwoServers(f);
    openFirstChannel(f);
    const QString page = s(u"/rest/v1/messages?select=*&channel_id=eq.c1");
    const int pages = f.sent("GET", page);
    const int serverLoads = f.sent("GET", s(u"select=server_order"));
    const int friendLoads = f.sent("GET", s(u"/rest/v1/friendships"));
    QVERIFY(waitUntil([&] { return f.backend->presence().presenceServiceProvider.get().heartbeatRunning(); }));
    const int presenceWrites = f.sent("PATCH", s(u"/rest/v1/users"));
    // Someone else she has seen, whose status the outage may have changed.
    f.backend->auth().userCacheProvider.get().updateLocal(
        s(u"u-2"), models::User::fromJson(userRow(s(u"u-2"), s(u"bo"))));
    const auto statusReads = [&] { return f.sent("GET", s(u"last_seen&id=in.")); };
    const int statusReadsBefore = statusReads();
    const auto ownStatus = [&] { return f.backend->auth().userCacheProvider.read()->value(s(u"me"))->status; };

    // Offline: she shows offline to herself, as the others will see her.
    f.fakes.connectivity.change({ platform::ConnectionKind::None });
    f.settle();
    QCOMPARE(f.sent("GET", page), pages);
    QCOMPARE(f.sent("GET", s(u"select=server_order")), serverLoads);
    QCOMPARE(ownStatus(), models::UserStatus::Offline);

    // Back: reloads, her presence written again, the others' read again.
    f.fakes.connectivity.change({ platform::ConnectionKind::Wifi });
    QVERIFY(waitUntil([&] { return f.sent("GET", page) == pages + 1; }));
    QVERIFY(waitUntil([&] { return f.sent("GET", s(u"select=server_order")) == serverLoads + 1; }));
    QVERIFY(f.sent("GET", s(u"/rest/v1/friendships")) > friendLoads);
    QVERIFY(waitUntil([&] { return f.sent("PATCH", s(u"/rest/v1/users")) == presenceWrites + 1; }));
    QVERIFY(waitUntil([&] { return statusReads() == statusReadsBefore + 1; }));
    QVERIFY(waitUntil([&] { return ownStatus() == models::UserStatus::Online; }));
}

void TestDashboardLifecycle::updateTimerRunsWhileTheScreenLives()
{
    DashboardFixture f;
    f.signIn();
    f.scriptServers({});
    RefusingInstaller installer;
    services::UpdateService::Options options;
    // Nothing listens there: every check fails quietly.
    options.downloadHost = QUrl(s(u"http://127.0.0.1:9"));
    options.tempDir = f.dir.path();
    services::UpdateService updates(f.context->preferences(), f.context->errorZone(), installer, options);

    auto deps = f.deps();
    deps.updates = &updates;
    deps.updatePrompt = std::make_shared<SilentPrompt>();
    f.state = std::make_unique<flows::DashboardFlow>(deps);
    QVERIFY(!updates.isPeriodicCheckRunning());
    f.state->firstFrameDrawn();
    QVERIFY(updates.isPeriodicCheckRunning());
    f.state.reset();
    QVERIFY(!updates.isPeriodicCheckRunning());
    QVERIFY(waitUntil([&] { return !updates.isBusy(); }));
}
