#include "tst_dashboard_backend.h"

#include "client_user.h"
#include "core/errors.h"
#include "flows/dashboard_flow.h"
#include "module/app_context.h"
#include "module/backend_session.h"
#include "providers/notification_banner_notifier.h"
#include "shell/connectivity_notifier.h"
#include "supabase/auth_client.h"
#include "supabase/realtime_client.h"
#include "support/coro_test.h"
#include "support/fake_platform.h"
#include "support/text.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;

namespace {

/// A user of the whole client: the module's backend session on the local
/// backend and the main screen's state over it.
struct DashboardUser : ClientUser {
    explicit DashboardUser(const QString &stem)
        : ClientUser(stem, options())
    {
        settle();
    }

    static module::AppContext::Options options()
    {
        module::AppContext::Options options;
        // Short enough that a test never waits seconds, long enough that a
        // write right after the gateway restart lands before the rejoin.
        options.timings.realtimeBackoffUnit = std::chrono::milliseconds(300);
        return options;
    }

    flows::DashboardFlow &open() { return openFlow(); }

    std::optional<QString> selectedChannel() { return session->servers().selectedChannelIdProvider.read(); }
};

/// Bob's server with its starter channels and a second text channel "other",
/// which Ann has joined; Ann's screen is open on the first text channel.
struct SharedServer {
    SharedServer(BackendSession &owner, DashboardUser &member, bool openScreen = true)
        : bob(owner)
        , ann(member)
    {
        bob.servers->serversProvider.get();
        serverName = unique(s(u"Club"));
        serverId = runTask(bob.servers->serversProvider.get().create(serverName)).id;
        bob.servers->selectedServerIdProvider.set(serverId);
        bob.servers->channelsProvider.get();
        waitUntil([&] { return bob.servers->channelsProvider.get().isLoaded(); });
        for (const models::Channel &channel : bob.servers->sortedChannelsProvider.read()) {
            if (channel.type == models::ChannelType::Text && general.isEmpty())
                general = channel.id;
            if (channel.type == models::ChannelType::Voice && voice.isEmpty())
                voice = channel.id;
        }
        other
            = runTask(bob.servers->channelsProvider.get().create(std::nullopt, s(u"other"), models::ChannelType::Text))
                  .id;

        QJsonObject invite;
        invite.insert(s(u"server_id"), serverId);
        invite.insert(s(u"created_by"), bob.userId());
        code = newInviteCode();
        invite.insert(s(u"code"), code);
        runTask(bob.client.from(s(u"server_invites")).insert(invite).execute());
        runTask(ann.session->client().rpc(s(u"join_server"), QJsonObject { { s(u"p_code"), code } }));

        if (openScreen)
            open();
    }

    void open()
    {
        ann.open();
        opened = waitUntil([&] {
            return ann.session->servers().selectedServerIdProvider.read() == serverId
                && ann.selectedChannel() == general && ann.joined(s(u"messages-") + general)
                && ann.joined(s(u"unread-global")) && ann.joined(s(u"overrides-realtime"))
                && ann.joined(s(u"membership-realtime"));
        });
    }

    void post(const QString &channelId, const QString &content)
    {
        QJsonObject row;
        row.insert(s(u"channel_id"), channelId);
        row.insert(s(u"user_id"), bob.userId());
        row.insert(s(u"content"), content);
        runTask(bob.client.from(s(u"messages")).insert(row).execute());
    }

    BackendSession &bob;
    DashboardUser &ann;
    QString serverId;
    QString serverName;
    QString code;
    QString general;
    QString voice;
    QString other;
    bool opened = false;
};

bool holds(const QList<models::Message> &messages, const QString &content)
{
    return std::any_of(
        messages.cbegin(), messages.cend(), [&](const models::Message &m) { return m.content == content; });
}

} // namespace

void TestDashboardBackend::messageElsewhereMarksUnread()
{
    try {
        BackendSession bob(s(u"bob"));
        DashboardUser ann(s(u"ann"));
        SharedServer server(bob, ann);
        QVERIFY(server.opened);
        auto &social = ann.session->social();

        server.post(server.other, s(u"first"));
        QVERIFY(waitUntil([&] { return social.unreadChannelsProvider.read().contains(server.other); }));
        QVERIFY(waitUntil([&] { return ann.session->banners().read() != nullptr; }));
        const auto banner = ann.session->banners().read();
        QVERIFY(banner->title.endsWith(s(u" \u2022 #other")));
        QCOMPARE(banner->content, s(u"first"));
        QCOMPARE(banner->serverId, server.serverId);
        QVERIFY(ann.fakes.toasts.shown.isEmpty());

        // Unfocused: a toast instead of a banner.
        ann.fakes.window.focused = false;
        ann.fakes.window.emitEvent([](platform::WindowListener *l) { l->onBlur(); });
        server.post(server.other, s(u"second"));
        QVERIFY(waitUntil([&] { return !ann.fakes.toasts.shown.isEmpty(); }));
        QCOMPARE(ann.fakes.toasts.shown.last().tag, s(u"channel-") + server.other);
        QCOMPARE(ann.session->banners().read()->count, 1);
        QVERIFY(ann.session->banners().get().queue().isEmpty());

        // Opening the channel reads it.
        ann.session->servers().selectedChannelIdProvider.set(server.other);
        QVERIFY(waitUntil(
            [&] { return holds(ann.session->messages().channelMessagesProvider.read().messages, s(u"second")); }));
        QVERIFY(!social.unreadChannelsProvider.read().contains(server.other));
        // The backend's read mark follows.
        QVERIFY(waitUntil([&] {
            return !runTask(social.unreadServiceProvider.get().getUnreadChannels(ann.id())).contains(server.other);
        }));
        QVERIFY(ann.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestDashboardBackend::toastNamesTheServerOfAnInvite()
{
    try {
        BackendSession bob(s(u"bob"));
        DashboardUser ann(s(u"ann"));
        SharedServer server(bob, ann);
        QVERIFY(server.opened);
        ann.fakes.window.focused = false;
        ann.fakes.window.emitEvent([](platform::WindowListener *l) { l->onBlur(); });

        // Ann did not create the invite: row security hides it from her.
        server.post(server.other, s(u"come along invite:") + server.code);
        QVERIFY(waitUntil([&] { return !ann.fakes.toasts.shown.isEmpty(); }));
        QCOMPARE(ann.fakes.toasts.shown.last().body, s(u"come along Invited you to join ") + server.serverName);
        QVERIFY(ann.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestDashboardBackend::lostMembershipClearsTheSelection()
{
    try {
        BackendSession bob(s(u"bob"));
        DashboardUser ann(s(u"ann"));
        SharedServer server(bob, ann);
        QVERIFY(server.opened);
        QVERIFY(waitUntil([&] { return ann.session->servers().serversProvider.read().size() == 1; }));

        runTask(bob.servers->serverMembersProvider.get().refresh());
        const auto memberId = providers::memberIdOf(bob.servers->serverMembersProvider.read(), ann.id());
        QVERIFY(memberId);
        runTask(bob.servers->serverMembersProvider.get().kick(*memberId));

        QVERIFY(waitUntil([&] { return !ann.session->servers().selectedServerIdProvider.read(); }));
        QCOMPARE(ann.selectedChannel(), std::nullopt);
        QVERIFY(waitUntil([&] { return ann.session->servers().serversProvider.read().isEmpty(); }));
        QVERIFY(ann.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestDashboardBackend::hidingOverrideClosesTheOpenChannel()
{
    try {
        BackendSession bob(s(u"bob"));
        DashboardUser ann(s(u"ann"));
        SharedServer server(bob, ann);
        QVERIFY(server.opened);

        bob.roles->serverRolesProvider.get();
        QVERIFY(waitUntil([&] { return !bob.roles->serverRolesProvider.read().isEmpty(); }));
        const QString everyone = bob.roles->serverRolesProvider.read().first().id;
        auto &overrides = bob.roles->channelOverridesProvider(server.general);
        QVERIFY(waitUntil([&] { return overrides.revision() > 0; }));
        // Deny "view channel" to everyone: Ann holds no other role.
        runTask(overrides.setOverride(everyone, 0, 1));

        QVERIFY(waitUntil([&] { return ann.selectedChannel() != server.general; }));
        const auto &visible = ann.session->permissions().visibleChannelsProvider.read();
        QVERIFY(std::none_of(
            visible.cbegin(), visible.cend(), [&](const models::Channel &c) { return c.id == server.general; }));
        // The next visible text channel takes its place.
        QVERIFY(waitUntil([&] { return ann.selectedChannel() == server.other; }));
        QVERIFY(ann.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

// Each kind of change Bob makes to Ann's rights reaches her open screen by
// itself, without a server switch; the time each takes is printed.
void TestDashboardBackend::roleChangesReachTheMemberLive()
{
    using models::Permission;
    using models::Permissions;
    try {
        BackendSession bob(s(u"bob"));
        DashboardUser ann(s(u"ann"));
        SharedServer server(bob, ann);
        QVERIFY(server.opened);
        auto &roles = bob.roles->roleServiceProvider.get();
        auto &annPermissions = ann.session->permissions();
        runTask(bob.servers->serverMembersProvider.get().refresh());
        const auto memberId = providers::memberIdOf(bob.servers->serverMembersProvider.read(), ann.id());
        QVERIFY(memberId);
        const auto defaultRole = [&] {
            for (const models::Role &role : runTask(roles.fetchRoles(server.serverId))) {
                if (role.isDefault)
                    return role.id;
            }
            return QString();
        }();
        // Staff sees the channel "staff", hidden from everyone else.
        const qint64 staffMask = Permissions::grant(Permissions::newRole, Permission::KickMembers);
        const QString staff = runTask(roles.createRole(s(u"Staff"), server.serverId)).id;
        runTask(roles.updateRole(staff, std::nullopt, services::ColorUpdate::keep(), staffMask));
        const QString helpers = runTask(roles.createRole(s(u"Helpers"), server.serverId)).id;
        const QString hidden
            = runTask(bob.servers->channelsProvider.get().create(std::nullopt, s(u"staff"), models::ChannelType::Text))
                  .id;
        const qint64 view = qint64(1) << Permission::ViewChannel;
        runTask(roles.setChannelOverride(hidden, defaultRole, 0, view));
        runTask(roles.setChannelOverride(hidden, staff, view, 0));
        const auto sees = [&](const QString &channelId) {
            const auto &visible = annPermissions.visibleChannelsProvider.read();
            return std::any_of(
                visible.cbegin(), visible.cend(), [&](const models::Channel &c) { return c.id == channelId; });
        };
        const auto may
            = [&](Permission permission) { return annPermissions.hasPermissionProvider(permission.value()).read(); };
        const auto highest = [&] { return annPermissions.highestRolePositionProvider(ann.id()).read(); };
        QVERIFY(waitUntil([&] { return !sees(hidden) && !may(Permission::KickMembers); }));
        QVERIFY(waitUntilQuiet());

        QElapsedTimer clock;
        const auto timed = [&](const char *kind, auto &&change, auto &&shown) {
            change();
            clock.start();
            const bool reached = waitUntil(shown, 5000);
            qInfo("live role change, %s: %lld ms", kind, qint64(clock.elapsed()));
            QVERIFY2(reached, kind);
            QVERIFY(waitUntilQuiet());
        };
        timed(
            "role given", [&] { runTask(roles.assignRole(*memberId, staff)); },
            [&] { return sees(hidden) && may(Permission::KickMembers); });
        QVERIFY(waitUntil([&] { return highest() == 3; }));
        timed(
            "role's bits",
            [&] {
                runTask(roles.updateRole(staff, std::nullopt, services::ColorUpdate::keep(),
                    Permissions::grant(staffMask, Permission::ManageMessages)));
            },
            [&] { return may(Permission::ManageMessages); });
        const QStringList order = ann.session->servers().selectedServerProvider.read()->roleOrder;
        QCOMPARE(order, (QStringList { defaultRole, helpers, staff }));
        timed(
            "role order",
            [&] {
                runTask(roles.updateRoleOrder(server.serverId, { defaultRole, staff, helpers }));
            },
            [&] { return highest() == 2; });
        timed(
            "channel override", [&] { runTask(roles.setChannelOverride(server.other, staff, 0, view)); },
            [&] { return !sees(server.other); });
        // With the staff channel open, losing the role closes it.
        ann.session->servers().selectedChannelIdProvider.set(hidden);
        timed(
            "role taken away", [&] { runTask(roles.removeRole(*memberId, staff)); },
            [&] { return !sees(hidden) && !may(Permission::KickMembers) && ann.selectedChannel() != hidden; });
        QVERIFY(ann.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestDashboardBackend::messageDuringAnOutageAppearsAfterTheRejoin()
{
    try {
        BackendSession bob(s(u"bob"));
        DashboardUser ann(s(u"ann"));
        SharedServer server(bob, ann);
        QVERIFY(server.opened);
        auto &messages = ann.session->messages().channelMessagesProvider;

        QVERIFY(backend().restartGateway());
        // Ann's feed is still reconnecting: this one only a catch-up can bring.
        server.post(server.general, s(u"while you were away"));
        QVERIFY(waitUntil([&] { return holds(messages.read().messages, s(u"while you were away")); }));

        // And the feed works again.
        QVERIFY(waitUntil([&] { return ann.joined(s(u"messages-") + server.general); }));
        server.post(server.general, s(u"welcome back"));
        QVERIFY(waitUntil([&] { return holds(messages.read().messages, s(u"welcome back")); }));
        QVERIFY(ann.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestDashboardBackend::staleVoiceRowGoesAtStart()
{
    try {
        BackendSession bob(s(u"bob"));
        DashboardUser ann(s(u"ann"));
        SharedServer server(bob, ann, false);
        // What a crashed run left behind.
        QJsonObject row;
        row.insert(s(u"user_id"), ann.id());
        row.insert(s(u"channel_id"), server.voice);
        runTask(ann.session->client().from(s(u"voice_participants")).insert(row).execute());
        const auto rows = [&] {
            return runTask(
                ann.session->client().from(s(u"voice_participants")).select().eq(s(u"user_id"), ann.id()).execute());
        };
        QCOMPARE(rows().size(), 1);

        server.open();
        QVERIFY(server.opened);
        QVERIFY(waitUntil([&] { return rows().isEmpty(); }));
        QVERIFY(ann.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}
