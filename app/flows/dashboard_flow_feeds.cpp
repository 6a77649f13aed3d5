// The main screen's global real-time feeds, as one table, and what their
// changes do; the open conversation's pair belongs to its ConversationFlow.

#include "flows/dashboard_flow.h"

#include "core/error_zone.h"
#include "core/json_row.h"
#include "flows/notice_router.h"
#include "flows/realtime_feeds.h"
#include "module/backend_session.h"
#include "supabase/realtime_channel.h"

#include <QTimer>

#include <algorithm>

namespace quenli::flows {

using supabase::ChangeEvent;
using supabase::ChangeFilter;
using supabase::ChangePayload;
using supabase::ChannelStatus;
using supabase::FilterOp;
using supabase::RealtimeChannel;

namespace {

// Builds a server-side filter that passes rows whose `column` equals `value`. It tests one column
// only, so a condition over two columns needs two bindings, as the friendships feed shows.
ChangeFilter equals(const QString &column, const QString &value)
{
    return ChangeFilter { column, FilterOp::Eq, value };
}

// Wraps a constant in the function form that a feed's name takes. Such a name is present with or
// without a signed-in user, unlike the names below that ask ownId() and give nullopt when there is
// none.
std::function<std::optional<QString>()> fixedName(const QString &name)
{
    return [name] { return std::optional<QString>(name); };
}

} // namespace

// Fills the table of feeds; firstFrameDrawn() opens them through openAll(). Each entry pairs a
// function giving the channel's name with a function that binds the handlers to it. Most handlers
// use a change only as a signal and read the whole list again, so a repeated or out-of-order event
// costs a reload but cannot corrupt a list.
void DashboardFlow::addGlobalFeeds()
{
    // New messages anywhere: unread marks and banners.
    m_globalFeeds->add({ fixedName(QStringLiteral("unread-global")), [this](RealtimeChannel &channel) {
                            channel.onPostgresChanges(ChangeEvent::Insert, QStringLiteral("messages"), std::nullopt,
                                [this](const ChangePayload &change) { m_notices->onChannelMessage(change.record); });
                            channel.onPostgresChanges(ChangeEvent::Insert, QStringLiteral("direct_messages"),
                                std::nullopt,
                                [this](const ChangePayload &change) { m_notices->onDirectMessage(change.record); });
                        } });
    m_globalFeeds->add({ [this]() -> std::optional<QString> {
                            // The name carries the account: user "u1" gets "friendships-u1". The
                            // filters below use the same id, so the name and the rows asked for
                            // belong together.
                            const auto own = ownId();
                            return own ? std::optional<QString>(QStringLiteral("friendships-") + *own) : std::nullopt;
                        },
        [this](RealtimeChannel &channel) {
            const QString own = ownId().value_or(QString());
            // The payload is ignored because the whole friendship list is read again, which treats
            // requests, acceptances and removals alike.
            const auto refresh = [this](const ChangePayload &) {
                core::detach(m_deps.zone, m_backend.social().friendshipsProvider.get().refresh());
            };
            const QString table = QStringLiteral("friendships");
            // The user may stand on either side of a friendship, so each column has its own
            // binding. With only one of them, changes to friendships begun by the other side, or
            // by this one, would go unnoticed.
            channel.onPostgresChanges(ChangeEvent::All, table, equals(QStringLiteral("requester_id"), own), refresh);
            channel.onPostgresChanges(ChangeEvent::All, table, equals(QStringLiteral("addressee_id"), own), refresh);
        } });
    m_globalFeeds->add({ fixedName(QStringLiteral("users-realtime")), [this](RealtimeChannel &channel) {
                            channel.onPostgresChanges(ChangeEvent::Update, QStringLiteral("users"), std::nullopt,
                                [this](const ChangePayload &change) { onUserUpdated(change.record); });
                        } });
    m_globalFeeds->add({ [this]() -> std::optional<QString> {
                            return ownId() ? std::optional<QString>(QStringLiteral("membership-realtime"))
                                           : std::nullopt;
                        },
        [this](RealtimeChannel &channel) {
            const QString members = QStringLiteral("server_members");
            const QString own = ownId().value_or(QString());
            // A deleted row arrives in oldRecord. There is no filter on the user, so the handler
            // compares ids itself and passes over other members who leave; a row without a user_id
            // never equals a signed-in user's id.
            channel.onPostgresChanges(
                ChangeEvent::Delete, members, std::nullopt, [this, own](const ChangePayload &change) {
                    if (core::textIn(change.oldRecord, u"user_id") == own)
                        onMembershipLost(core::textIn(change.oldRecord, u"server_id"));
                });
            // Serves inserts and updates alike: a change to the own membership row reloads the
            // server list, one to somebody else's row does nothing.
            const auto joined = [this, own](const ChangePayload &change) {
                if (core::textIn(change.record, u"user_id") == own)
                    core::detach(m_deps.zone, m_backend.servers().serversProvider.get().refresh());
            };
            channel.onPostgresChanges(ChangeEvent::Insert, members, std::nullopt, joined);
            channel.onPostgresChanges(ChangeEvent::Update, members, std::nullopt, joined);
            // Here the server's id is the row's own "id", not "server_id". Losing a server by
            // deletion then takes the same path as losing the membership, and if both events
            // arrive the second finds the selection already cleared and only reloads the list.
            channel.onPostgresChanges(ChangeEvent::Delete, QStringLiteral("servers"), std::nullopt,
                [this](const ChangePayload &change) { onMembershipLost(core::textIn(change.oldRecord, u"id")); });
        } });
    // What the user may see and do: overrides, roles' bits and who holds
    // which role. The backend sends only rows of the user's own servers.
    m_globalFeeds->add(
        { fixedName(QStringLiteral("overrides-realtime")), [this](RealtimeChannel &channel) {
             // One handler for three tables, called once per changed row. An edit touching many
             // rows calls it many times, and followPermissionChange() folds those calls together.
             const auto follow = [this](const ChangePayload &) { followPermissionChange(); };
             channel.onPostgresChanges(
                 ChangeEvent::All, QStringLiteral("channel_permission_overrides"), std::nullopt, follow);
             channel.onPostgresChanges(ChangeEvent::All, QStringLiteral("server_roles"), std::nullopt, follow);
             channel.onPostgresChanges(ChangeEvent::All, QStringLiteral("member_roles"), std::nullopt, follow);
         } });
    // Channel and server edits; joined once for the screen's life.
    m_globalFeeds->add({ fixedName(QStringLiteral("channels-realtime")),
        [this](RealtimeChannel &channel) {
            channel.onPostgresChanges(
                ChangeEvent::All, QStringLiteral("channels"), std::nullopt, [this](const ChangePayload &) {
                    core::detach(m_deps.zone, m_backend.servers().channelsProvider.get().refresh());
                    core::detach(m_deps.zone, m_backend.servers().categoriesProvider.get().refresh());
                });
            // Only updates are bound here; deletions of servers are handled by the membership feed
            // above.
            channel.onPostgresChanges(ChangeEvent::Update, QStringLiteral("servers"), std::nullopt,
                [this](const ChangePayload &) { core::detach(m_deps.zone, refreshServersThenChannels()); });
        },
        false });
}

// The status callback may run after the flow is gone, so it holds a QPointer and does nothing once
// that is null.
void DashboardFlow::subscribe(RealtimeChannel &channel)
{
    channel.subscribe([guard = QPointer<DashboardFlow>(this)](const supabase::ChannelStatusEvent &event) {
        if (guard)
            guard->onChannelStatus(event);
    });
}

// A first join has `rejoined` false and needs no catch-up. If six channels rejoin in the same turn
// of the event loop, the first sets the flag and the other five return at the check.
void DashboardFlow::onChannelStatus(const supabase::ChannelStatusEvent &event)
{
    // Changes made while the connection was down were never delivered.
    if (event.status != ChannelStatus::Subscribed || !event.rejoined || m_catchUpScheduled)
        return;
    // Every channel rejoins after one drop: one catch-up for all of them.
    m_catchUpScheduled = true;
    // The zero delay moves the work to a later turn of the event loop, after the rejoins being
    // handled now. With `this` as context the timer is dropped if the flow is destroyed first. The
    // flag is cleared before the work, so a later rejoin can schedule a new catch-up.
    QTimer::singleShot(0, this, [this] {
        m_catchUpScheduled = false;
        catchUpAfterRejoin();
    });
}

// Every changed user goes into the cache, whoever it is; the own id goes along, empty when signed
// out. Only the own row also reloads the servers.
void DashboardFlow::onUserUpdated(const QJsonObject &row)
{
    const auto own = ownId();
    m_backend.auth().userCacheProvider.get().updateFromJson(row, own.value_or(QString()));
    // The own row carries the user's server order.
    if (own && core::textIn(row, u"id") == own)
        core::detach(m_deps.zone, m_backend.servers().serversProvider.get().refresh());
}

// Leaves the server's voice room, closes the server if it is on screen and reloads the list. Safe
// to repeat for the same server; a row without an id is ignored.
void DashboardFlow::onMembershipLost(const std::optional<QString> &serverId)
{
    if (!serverId)
        return;
    auto &servers = m_backend.servers();
    // The room is looked up in the channel list as held now, before the selection is cleared and
    // the reload starts.
    const std::optional<QString> room = m_backend.voice().voiceChannelIdProvider.read();
    if (room) {
        const QList<models::Channel> &channels = servers.channelsProvider.read();
        // Both ids must match: in room "v1" of server "s1", losing "s2" leaves the call running,
        // losing "s1" ends it.
        const bool inThisServer = std::any_of(channels.cbegin(), channels.cend(),
            [&](const models::Channel &c) { return c.id == *room && c.serverId == *serverId; });
        if (inThisServer)
            leaveVoice();
    }
    // Another server on screen stays selected. The channel is cleared with its server so that no
    // channel of a lost server remains selected.
    if (servers.selectedServerIdProvider.read() == serverId) {
        servers.selectedServerIdProvider.set(std::nullopt);
        servers.selectedChannelIdProvider.set(std::nullopt);
    }
    // Runs whether or not the server was open, since the list has to drop it in both cases.
    core::detach(m_deps.zone, servers.serversProvider.get().refresh());
}

// Reloads the overrides and, if the channel open at the start is no longer visible under them,
// leaves its voice room and clears the channel selection.
QCoro::Task<> DashboardFlow::checkChannelVisibility()
{
    QPointer<DashboardFlow> guard(this);
    // Read before the wait, so the check concerns the channel that was open when it began. With
    // none open the overrides are still reloaded, and the method ends after that.
    const std::optional<QString> remembered = m_backend.servers().selectedChannelIdProvider.read();
    // Only the reloaded overrides count: the held ones may belong to a holder
    // rebuilt meanwhile that has not loaded yet.
    std::optional<providers::ServerOverrides> reloaded;
    std::exception_ptr failure;
    try {
        auto reload = m_backend.roles().serverChannelOverridesProvider.get().refresh();
        reloaded = co_await reload;
    } catch (...) {
        // Kept instead of handled at once, because the guard must be tested before m_deps is
        // touched.
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    // Reported here and not rethrown, so reloadPermissions() does not count it as a failure of its
    // pass. `reloaded` stays empty then, and a failed read never closes the open channel.
    if (failure)
        m_deps.zone.report(failure);
    if (!remembered || !reloaded)
        co_return;
    const QList<models::Channel> visible = m_backend.permissions().visibleChannelsWith(*reloaded);
    const bool stillVisible
        = std::any_of(visible.cbegin(), visible.cend(), [&](const models::Channel &c) { return c.id == *remembered; });
    if (stillVisible)
        co_return;
    // `remembered` holds a value by now, so two empty ids cannot match here.
    if (m_backend.voice().voiceChannelIdProvider.read() == remembered)
        leaveVoice();
    m_backend.servers().selectedChannelIdProvider.set(std::nullopt);
}

// Changes during a reload only set a flag. If A starts a reload and B and C arrive while it runs,
// one further pass covers both: two passes for three changes.
void DashboardFlow::followPermissionChange()
{
    if (m_permissionsReloading) {
        m_permissionsChangedAgain = true;
        return;
    }
    // Set before the coroutine is called, because a QCoro task runs at once up to its first
    // suspension.
    m_permissionsReloading = true;
    core::detach(m_deps.zone, reloadPermissions());
}

// Reloads roles, assignments and channels one after the other, then checks the open channel
// against the result. After each wait the flow may be gone, hence the guard before the next use of
// its members.
QCoro::Task<> DashboardFlow::reloadPermissions()
{
    QPointer<DashboardFlow> guard(this);
    auto &roles = m_backend.roles();
    auto &servers = m_backend.servers();
    std::exception_ptr failure;
    do {
        // Cleared at the start of a pass, not at its end: a change arriving during any of the
        // waits below sets it again and earns another pass.
        m_permissionsChangedAgain = false;
        try {
            co_await roles.serverRolesProvider.get().refresh();
            if (!guard)
                co_return;
            co_await roles.memberRolesMapProvider.get().refresh();
            if (!guard)
                co_return;
            // The backend lists only the channels the user may view: a
            // channel opened to them comes only with a new read.
            co_await servers.channelsProvider.get().refresh();
            if (!guard)
                co_return;
            // Started without waiting; a failure goes to the zone and does not end this pass.
            core::detach(m_deps.zone, servers.categoriesProvider.get().refresh());
            co_await checkChannelVisibility();
            if (!guard)
                co_return;
        } catch (...) {
            // A failure skips the remaining steps and ends the loop even when more changes were
            // noted.
            failure = std::current_exception();
        }
    } while (guard && m_permissionsChangedAgain && !failure);
    if (!guard)
        co_return;
    // Must come before the rethrow. Left true, it would make followPermissionChange() return early
    // for every later change, and permissions would not be reloaded again.
    m_permissionsReloading = false;
    if (failure)
        std::rethrow_exception(failure);
}

// The servers are awaited first and the three reloads that follow run side by side. If the server
// read throws, none of them starts and the error goes to the caller's detach().
QCoro::Task<> DashboardFlow::refreshServersThenChannels()
{
    QPointer<DashboardFlow> guard(this);
    auto &servers = m_backend.servers();
    co_await servers.serversProvider.get().refresh();
    if (!guard)
        co_return;
    // The server row holds the role order, which ranks the roles.
    core::detach(m_deps.zone, m_backend.roles().serverRolesProvider.get().refresh());
    core::detach(m_deps.zone, servers.channelsProvider.get().refresh());
    core::detach(m_deps.zone, servers.categoriesProvider.get().refresh());
}

} // namespace quenli::flows
