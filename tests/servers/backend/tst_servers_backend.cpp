/*
 * Tests servers, members, bans, refusals and channel overrides against a running local backend,
 * with one BackendSession per user. A typical test lets an owner create and select a server, waits
 * for its holders to load, and lets others join through an invite. What one user does reaches
 * another's holders only by a realtime event or a refresh, so the tests wait or refresh before
 * they compare. Failed calls surface as exceptions from runTask, while errors from background
 * loads gather in the session's error list.
 */
#include "tst_servers_backend.h"

#include "backend_session.h"
#include "core/errors.h"
#include "supabase/realtime_client.h"
#include "support/coro_test.h"
#include "support/text.h"
#include "utils/friendly_error.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using models::Permission;

namespace {

// Keeps the order of the items, since the tests compare it with the stored order.
template <class T> QStringList namesOf(const QList<T> &items)
{
    QStringList names;
    for (const T &item : items)
        names.append(item.name);
    return names;
}

template <class T> QStringList idsOf(const QList<T> &items)
{
    QStringList ids;
    for (const T &item : items)
        ids.append(item.id);
    return ids;
}

// Sorted, because the order of member rows is not what is being tested. Whoever compares against
// more than one user has to sort the expected list as well.
QStringList memberUsers(const providers::MemberRows &rows)
{
    QStringList users;
    for (const QJsonObject &row : rows)
        users.append(row.value(QLatin1String("user_id")).toString());
    users.sort();
    return users;
}

/// Creates a server owned by `owner` and selects it there, with every
/// per-server holder loaded.
QString createSelectedServer(BackendSession &owner, const QString &name)
{
    owner.servers->serversProvider.get();
    const models::Server server = runTask(owner.servers->serversProvider.get().create(name));
    // Selecting the id only sets the loads going. Callers follow up with waitForServer before they
    // read anything that belongs to the server.
    owner.servers->selectedServerIdProvider.set(server.id);
    return server.id;
}

// Waits for the selected server's channels, members, roles and categories. Overrides and the map
// of member roles are not covered, so a test that needs those waits for them itself.
void waitForServer(BackendSession &user)
{
    auto &p = *user.servers;
    auto &r = *user.roles;
    // Asked for once up front, because the condition below only reads the categories.
    p.categoriesProvider.get();
    // Lists that must not be empty are a fair sign of a finished load here, since a new server
    // starts with two categories and a default role. A server stripped of its categories would
    // never meet this condition.
    QVERIFY(waitUntil([&] {
        // The server list is rebuilt (briefly empty) for every new user record.
        return p.selectedServerProvider.read().has_value() && p.channelsProvider.get().isLoaded()
            && p.serverMembersProvider.get().isLoaded() && !r.serverRolesProvider.read().isEmpty()
            && !p.categoriesProvider.read().isEmpty();
    }));
}

// Eight draws from 55 characters give about 8 × 10^13 codes, so invites from repeated runs against
// the same backend hardly ever collide. Characters that look alike, such as O and 0, are left out.
QString inviteCode()
{
    static const QString alphabet = s(u"ABCDEFGHJKLMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789");
    QString code;
    for (int i = 0; i < 8; ++i)
        code.append(alphabet.at(QRandomGenerator::global()->bounded(alphabet.size())));
    return code;
}

/// `owner` invites and `guest` joins through the invite.
void join(BackendSession &owner, BackendSession &guest, const QString &serverId)
{
    QJsonObject invite;
    invite.insert(s(u"server_id"), serverId);
    invite.insert(s(u"created_by"), owner.userId());
    const QString code = inviteCode();
    invite.insert(s(u"code"), code);
    // The invite has to be stored before the guest uses its code. Both calls go straight to the
    // backend and past the holders, so neither user's lists are refreshed here; callers do that or
    // wait for the realtime event.
    runTask(owner.client.from(s(u"server_invites")).insert(invite).execute());
    runTask(guest.client.rpc(s(u"join_server"), QJsonObject { { s(u"p_code"), code } }));
}

QString memberIdOf(BackendSession &viewer, const QString &userId)
{
    // Turns a user id into the id of the membership row, which kicking and assigning roles work
    // with. It searches only what the viewer has already loaded and gives an empty string when the
    // user is not among it, so the member list must be up to date first.
    return providers::memberIdOf(viewer.servers->serverMembersProvider.read(), userId).value_or(QString());
}

// A channel that exists but has not finished subscribing does not count, since its events could
// still be missed.
bool isJoined(BackendSession &user, const QString &channel)
{
    const QList<supabase::RealtimeChannel *> channels = user.client.realtime().channels();
    return std::any_of(channels.cbegin(), channels.cend(),
        [&](const supabase::RealtimeChannel *c) { return c->name() == channel && c->isJoined(); });
}

// Passes only when the task fails with the backend's own error type and that error reads as a
// missing permission. Any other exception leaves this function and is reported by the test that
// called it.
void expectRefusal(QCoro::Task<> task)
{
    try {
        runTask(std::move(task));
        // Reached only if the task succeeded, which is the failure being looked for.
        QFAIL("the backend must refuse this");
    } catch (const core::PostgrestError &e) {
        QCOMPARE(utils::friendlyError(e), s(u"You don't have permission to do that."));
    }
}

} // namespace

// Checks the rows the backend itself adds to a new server, then that a channel created later is
// appended to the stored order.
void TestServersBackend::createServerGivesTheStarterRows()
{
    try {
        BackendSession ann(s(u"ann"));
        const QString serverId = createSelectedServer(ann, s(u"Lab"));
        waitForServer(ann);
        auto &p = *ann.servers;

        QCOMPARE(idsOf(p.serversProvider.read()), QStringList { serverId });
        const models::Server server = *p.selectedServerProvider.read();
        QCOMPARE(server.name, s(u"Lab"));
        QCOMPARE(server.ownerId, ann.userId());

        const QList<models::ChannelCategory> categories = p.categoriesProvider.read();
        QCOMPARE(namesOf(categories), (QStringList { s(u"Text"), s(u"Voice") }));
        // The stored order has to name the same ids in the same order as the list on display; the
        // channels and roles are held to the same rule below.
        QCOMPARE(server.categoryOrder, idsOf(categories));
        const QList<models::Channel> channels = p.sortedChannelsProvider.read();
        // The two names differ only in case, so the type and category checks are what tell the
        // text channel from the voice channel.
        QCOMPARE(namesOf(channels), (QStringList { s(u"general"), s(u"General") }));
        QCOMPARE(channels.at(0).type, models::ChannelType::Text);
        QCOMPARE(channels.at(0).categoryId, std::optional<QString>(categories.at(0).id));
        QCOMPARE(channels.at(1).type, models::ChannelType::Voice);
        QCOMPARE(channels.at(1).categoryId, std::optional<QString>(categories.at(1).id));
        QCOMPARE(server.channelOrder, idsOf(channels));

        const QList<models::Role> roles = ann.roles->serverRolesProvider.read();
        QCOMPARE(roles.size(), 1);
        QVERIFY(roles.first().isDefault);
        QCOMPARE(server.roleOrder, QStringList { roles.first().id });
        QCOMPARE(memberUsers(p.serverMembersProvider.read()), QStringList { ann.userId() });
        QCOMPARE(ann.permissions->effectivePermissionsProvider(ann.userId()).read(), models::Permissions::all);
        // The owner ranks at 999999 although the only role on the server is the default one; a
        // plain member with that same role ranks at 1.
        QCOMPARE(ann.permissions->highestRolePositionProvider(ann.userId()).read(), 999999);

        // A created channel lands last in the stored order.
        const models::Channel extra
            = runTask(p.channelsProvider.get().create(categories.at(0).id, s(u"extra"), models::ChannelType::Text));
        // The new channel belongs to the first category, yet it comes after the voice channel of
        // the second one, because the stored order decides.
        QCOMPARE(p.selectedServerProvider.read()->channelOrder.last(), extra.id);
        QCOMPARE(namesOf(p.sortedChannelsProvider.read()).last(), s(u"extra"));
        // Loads that the holders start on their own have no caller to throw to, so a failure there
        // would show up only in this list.
        QVERIFY(ann.errors.isEmpty());
    } catch (...) {
        // Setting up a session, like each runTask, may throw; this turns the exception into a
        // failed test that carries its text.
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

// Follows a member from the realtime event of joining to being kicked, looking at both the owner's
// and the member's own holders.
void TestServersBackend::membersJoinAndAreKicked()
{
    try {
        BackendSession ann(s(u"ann"));
        BackendSession bob(s(u"bob"));
        const QString serverId = createSelectedServer(ann, s(u"Club"));
        waitForServer(ann);
        auto &members = ann.servers->serverMembersProvider;
        // The subscription must be up before Bob joins. An insert that came earlier would send no
        // event, and the wait below would run out.
        QVERIFY(waitUntil([&] { return isJoined(ann, s(u"server_members:") + serverId); }));
        join(ann, bob, serverId);

        // The new member arrives through the members channel, without a refresh.
        QStringList both { ann.userId(), bob.userId() };
        both.sort();
        QVERIFY(waitUntil([&] { return memberUsers(members.read()) == both; }));
        // The row that came in through the realtime channel must carry the user's profile as well,
        // not just the bare ids.
        for (const QJsonObject &row : members.read()) {
            if (row.value(s(u"user_id")).toString() == bob.userId())
                QCOMPARE(row.value(s(u"users")).toObject().value(s(u"username")).toString(), bob.username());
        }

        // The new member sees the server in its rail and holds the default role only.
        runTask(bob.servers->serversProvider.get().refresh());
        QCOMPARE(idsOf(bob.servers->serversProvider.read()), QStringList { serverId });
        bob.servers->selectedServerIdProvider.set(serverId);
        waitForServer(bob);
        QVERIFY(bob.permissions->hasPermissionProvider(Permission::SendMessages).read());
        QVERIFY(!bob.permissions->hasPermissionProvider(Permission::ManageServer).read());
        // Bob's client works out both ranks by itself: 1 for the default role and 999999 for the
        // owner.
        QCOMPARE(bob.permissions->highestRolePositionProvider(bob.userId()).read(), 1);
        QCOMPARE(bob.permissions->highestRolePositionProvider(ann.userId()).read(), 999999);

        // Kicking takes the id of the membership row, not the user id.
        runTask(members.get().kick(memberIdOf(ann, bob.userId())));
        QCOMPARE(memberUsers(members.read()), QStringList { ann.userId() });
        // The list was already right after the kick. Loading it again shows that the row is gone
        // on the backend and not just removed from the local copy.
        runTask(members.get().refresh());
        QCOMPARE(memberUsers(members.read()), QStringList { ann.userId() });
        QVERIFY(ann.errors.isEmpty());
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

// Checks that one ban call both records the ban with its details and takes the member out of the
// server, and that lifting it clears the record.
void TestServersBackend::banEndsTheMembership()
{
    try {
        BackendSession ann(s(u"ann"));
        BackendSession bob(s(u"bob"));
        const QString serverId = createSelectedServer(ann, s(u"Guarded"));
        waitForServer(ann);
        join(ann, bob, serverId);
        runTask(ann.servers->serverMembersProvider.get().refresh());

        auto &bans = ann.roles->serverBansProvider;
        runTask(bans.get().load());
        QVERIFY(bans.read().isEmpty());
        // The first id is the person who bans and the last the one who is banned. Both are plain
        // strings, so the compiler would not notice if they were swapped; the checks below would.
        runTask(bans.get().ban(ann.userId(), s(u"spam"), bob.userId()));
        QCOMPARE(bans.read().size(), 1);
        const QJsonObject ban = bans.read().first();
        QCOMPARE(ban.value(s(u"user_id")).toString(), bob.userId());
        QCOMPARE(ban.value(s(u"reason")).toString(), s(u"spam"));
        QCOMPARE(ban.value(s(u"users")).toObject().value(s(u"username")).toString(), bob.username());
        QCOMPARE(ban.value(s(u"banner")).toObject().value(s(u"username")).toString(), ann.username());

        // The ban call concerns the list of bans. The end of the membership is the backend's
        // doing, so both users load their lists again to see it.
        runTask(ann.servers->serverMembersProvider.get().refresh());
        QCOMPARE(memberUsers(ann.servers->serverMembersProvider.read()), QStringList { ann.userId() });
        runTask(bob.servers->serversProvider.get().refresh());
        QVERIFY(bob.servers->serversProvider.read().isEmpty());

        runTask(bans.get().unban(bob.userId()));
        QVERIFY(bans.read().isEmpty());
        // As with kicking, the second check after a fresh load proves that the backend has dropped
        // the ban too.
        runTask(bans.get().load());
        QVERIFY(bans.read().isEmpty());
        QVERIFY(ann.errors.isEmpty());
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

// Uses three users for two kinds of refusal: Bob is a member without the rights, while Eve never
// joins the server at all.
void TestServersBackend::refusalsReachTheCaller()
{
    try {
        BackendSession ann(s(u"ann"));
        BackendSession bob(s(u"bob"));
        BackendSession eve(s(u"eve"));
        const QString serverId = createSelectedServer(ann, s(u"Strict"));
        waitForServer(ann);
        join(ann, bob, serverId);
        runTask(bob.servers->serversProvider.get().refresh());
        bob.servers->selectedServerIdProvider.set(serverId);
        waitForServer(bob);

        // A member without the right is refused by the backend's guard.
        const QString general = bob.servers->sortedChannelsProvider.read().first().id;
        expectRefusal(bob.servers->channelsProvider.get().rename(general, s(u"mine")));
        // After the refusal the holder must still show the old name, so no unsaved value is left
        // standing on screen.
        QCOMPARE(bob.servers->channelsProvider.read().first().name, s(u"general"));
        expectRefusal(bob.servers->serversProvider.get().rename(serverId, s(u"Mine")));
        QCOMPARE(bob.servers->serversProvider.read().first().name, s(u"Strict"));
        // An outsider's write reaches no row at all; that is no success either.
        expectRefusal(eve.servers->serverServiceProvider.get().renameServer(serverId, s(u"Taken")));
        expectRefusal(eve.servers->channelServiceProvider.get().deleteChannel(general));
        // Ann reads everything afresh: the two starter channels and the old name show that none of
        // the refused writes left a trace.
        runTask(ann.servers->channelsProvider.get().refresh());
        QCOMPARE(ann.servers->channelsProvider.read().size(), 2);
        QCOMPARE(runTask(ann.servers->serverServiceProvider.get().fetchServer(serverId))->name, s(u"Strict"));
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

// Hides a channel from everyone, then opens it to one role, and checks that the member's view
// follows each step.
void TestServersBackend::overridesDecideWhoSeesAChannel()
{
    try {
        BackendSession ann(s(u"ann"));
        BackendSession bob(s(u"bob"));
        const QString serverId = createSelectedServer(ann, s(u"Secret"));
        waitForServer(ann);
        join(ann, bob, serverId);
        runTask(ann.servers->serverMembersProvider.get().refresh());

        const QString general = ann.servers->sortedChannelsProvider.read().first().id;
        // Read before the next role is created: at this point the default role is the only one, so
        // the first entry is sure to be it.
        const QString everyone = ann.roles->serverRolesProvider.read().first().id;
        const models::Role mods = runTask(ann.roles->serverRolesProvider.get().create(s(u"mods")));
        auto &overrides = ann.roles->channelOverridesProvider(general);
        QVERIFY(waitUntil([&] { return overrides.revision() > 0; }));
        // The numbers are permission masks, first what is allowed and then what is denied. Here
        // bit 0 is denied to everyone, which hides the channel; the call for "mods" below allows
        // that same bit.
        runTask(overrides.setOverride(everyone, 0, 1));

        // Bob holds no role: the channel is hidden from him by the backend and by the holders.
        runTask(bob.servers->serversProvider.get().refresh());
        bob.servers->selectedServerIdProvider.set(serverId);
        waitForServer(bob);
        QVERIFY(!namesOf(bob.permissions->visibleChannelsProvider.read()).contains(s(u"general")));

        runTask(ann.roles->memberRolesMapProvider.get().assignRole(memberIdOf(ann, bob.userId()), mods.id));
        // Bob now has both overrides against him and for him: the default role denies bit 0 and
        // "mods" allows it. The allowance of the assigned role has to win.
        runTask(overrides.setOverride(mods.id, 1, 0));
        // One entry for each role, so the second call must add to the first and not replace it.
        QCOMPARE(overrides.state().size(), 2);

        // Selecting the server again loads everything afresh.
        bob.servers->selectedServerIdProvider.set(std::nullopt);
        bob.servers->selectedServerIdProvider.set(serverId);
        waitForServer(bob);
        auto &bobOverrides = bob.roles->serverChannelOverridesProvider;
        // waitForServer does not cover these two holders, and the channel becomes visible only
        // once both the overrides and Bob's new role have arrived.
        QVERIFY(waitUntil([&] {
            return bobOverrides.read().contains(general) && !bob.roles->memberRolesMapProvider.read().isEmpty();
        }));
        QVERIFY(namesOf(bob.permissions->visibleChannelsProvider.read()).contains(s(u"general")));
        const providers::ChannelPermissionKey send { general, Permission::SendMessages };
        QVERIFY(waitUntil([&] { return bob.permissions->hasChannelPermissionProvider(send).read(); }));

        // Ann's whole-server map follows a refresh.
        runTask(ann.roles->serverChannelOverridesProvider.get().refresh());
        // This map is a holder of its own, apart from the one for the single channel that Ann
        // wrote through, and it must come to the same two entries.
        QCOMPARE(ann.roles->serverChannelOverridesProvider.read().value(general).size(), 2);
        QVERIFY(ann.errors.isEmpty());
        QVERIFY(bob.errors.isEmpty());
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}
