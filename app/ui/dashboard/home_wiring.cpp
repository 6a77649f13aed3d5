/*
 * Connects the home sidebar and the friends page to the providers. For each panel a maker function
 * builds the actions first, then the widget that takes them, then a refresh that gathers an inputs
 * struct from the providers and turns it into the widget's model. Actions write to the providers
 * and don't touch the model, so a change comes back to the panel through the refresh; the friends
 * page's filter is the exception, as it is held here and refreshes by hand. Asynchronous work
 * started by a tap is detached into the zone of the deps.
 */
#include "ui/dashboard/home_wiring.h"

#include "core/error_zone.h"
#include "flows/friend_profiles.h"
#include "providers/auth_providers.h"
#include "providers/presence_providers.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "providers/voice_providers.h"
#include "ui/dashboard/friend_actions.h"
#include "ui/kit/context_menu.h"
#include "ui/panels/friends_page.h"
#include "ui/panels/home_sidebar.h"
#include "ui/refresh_on.h"

#include <memory>

namespace quenli::ui::dashboard {

namespace {

// Takes one snapshot of what the sidebar shows. A provider newly read here must also be added to
// the refreshOn list in makeHomeSidebar, or its changes won't reach the sidebar until something
// else refreshes it.
panels::HomeSidebarInputs homeInputs(const ServerActionDeps &deps, flows::FriendProfiles &profiles)
{
    const panels::PanelDeps &p = deps.panels;
    panels::HomeSidebarInputs inputs;
    // Signed out, the inputs keep their defaults, so no friendships of an earlier user are passed
    // on.
    const auto &me = p.auth.currentUserProvider.read();
    if (!me)
        return inputs;
    const auto &friendships = p.social.friendshipsProvider.read();
    inputs.myId = me->id;
    inputs.loaded = friendships.isLoaded;
    inputs.friendships = friendships.friendships;
    // A friendship has two sides; the own id tells them apart so that only the other users are
    // looked up.
    inputs.users = profiles.users(panels::otherUsersOf(inputs.friendships, me->id));
    inputs.unread = p.social.unreadDmsProvider.read();
    inputs.online = p.presence.onlineUsersProvider.read();
    inputs.inCall = deps.voice.friendsInCallProvider.read();
    inputs.muted = p.social.mutedDmsProvider.read();
    inputs.presence = presenceStatuses(p);
    inputs.lastActivity = p.social.dmLastActivityProvider.read();
    inputs.selectedFriendId = p.social.selectedFriendIdProvider.read();
    inputs.homePage = p.servers.selectedHomePageProvider.read();
    return inputs;
}

// Gathers the friends page's snapshot in the same way as homeInputs, with the filter handed in
// because no provider holds it.
panels::FriendsPageInputs friendsInputs(
    const ServerActionDeps &deps, flows::FriendProfiles &profiles, panels::FriendsFilter filter)
{
    const panels::PanelDeps &p = deps.panels;
    panels::FriendsPageInputs inputs;
    // Set before the sign-in check, so the chosen filter reaches the model even when the rest
    // stays at its defaults.
    inputs.filter = filter;
    const auto &me = p.auth.currentUserProvider.read();
    if (!me)
        return inputs;
    const auto &friendships = p.social.friendshipsProvider.read();
    inputs.myId = me->id;
    inputs.loaded = friendships.isLoaded;
    inputs.friendships = friendships.friendships;
    inputs.users = profiles.users(panels::otherUsersOf(inputs.friendships, me->id));
    inputs.online = p.presence.onlineUsersProvider.read();
    inputs.presence = presenceStatuses(p);
    inputs.inCall = deps.voice.friendsInCallProvider.read();
    return inputs;
}

// Shows the menu of one conversation. The item is a copy taken at the click, so labels and ids
// stay as they were then, even if the sidebar gets a new model while the menu is open.
QCoro::Task<> conversationMenu(
    ServerActionDeps deps, QPointer<QWidget> sidebar, panels::FriendItemModel item, QPoint at)
{
    if (!sidebar)
        co_return;
    kit::ContextMenuItem mute;
    mute.label = item.isMuted ? QStringLiteral("Unmute") : QStringLiteral("Mute");
    mute.icon = item.isMuted ? kit::NavGlyph::Bell : kit::NavGlyph::BellOff;
    // The label comes from the copied item, but toggle takes no target state: it gets only the
    // friend's id. The captures are copies because the tap comes later than this setup.
    mute.onTap = [deps, friendId = item.id] {
        core::detach(deps.panels.zone, deps.panels.social.mutedDmsProvider.get().toggle(friendId));
    };
    kit::ContextMenuItem remove;
    remove.label = QStringLiteral("Remove Friend");
    remove.icon = kit::NavGlyph::PersonRemove;
    remove.isDestructive = true;
    // The tap only starts confirmRemoveFriend, which asks before it removes. Friendship id and
    // friend id are different keys: removal needs the first, muting above the second.
    remove.onTap = [deps, friendshipId = item.friendshipId, name = panels::shownName(item.user)] {
        core::detach(deps.panels.zone, confirmRemoveFriend(deps, friendshipId, name));
    };
    QList<kit::ContextMenuItem> items { mute, remove };
    auto menu = kit::showQuenliContextMenu(sidebar, deps.panels.theme, at, std::move(items));
    co_await std::move(menu);
}

// The friends page's counterpart of conversationMenu, with removal as its one entry.
QCoro::Task<> friendRowMenu(ServerActionDeps deps, QPointer<QWidget> page, panels::FriendRowModel row, QPoint at)
{
    if (!page)
        co_return;
    kit::ContextMenuItem remove;
    remove.label = QStringLiteral("Remove Friend");
    remove.icon = kit::NavGlyph::PersonRemove;
    remove.isDestructive = true;
    remove.onTap = [deps, friendshipId = row.friendshipId, name = row.displayName] {
        core::detach(deps.panels.zone, confirmRemoveFriend(deps, friendshipId, name));
    };
    QList<kit::ContextMenuItem> items { remove };
    auto menu = kit::showQuenliContextMenu(page, deps.panels.theme, at, std::move(items));
    co_await std::move(menu);
}

} // namespace

panels::HomeSidebar *makeHomeSidebar(ServerActionDeps deps, std::function<void()> onNavigate)
{
    // The actions must exist before the widget they refer to, so they share this slot, which is
    // filled right after construction. The inner QPointer turns null when the widget is destroyed,
    // so a late action finds null and not a dangling pointer.
    auto sidebar = std::make_shared<QPointer<panels::HomeSidebar>>();
    panels::HomeSidebarActions actions;
    // Both selections are cleared along with choosing the page, so neither an open conversation
    // nor a channel stays selected beside it.
    actions.openFriends = [deps, onNavigate] {
        deps.panels.servers.selectedHomePageProvider.set(QStringLiteral("friends"));
        deps.panels.social.selectedFriendIdProvider.set(std::nullopt);
        deps.panels.servers.selectedChannelIdProvider.set(std::nullopt);
        if (onNavigate)
            onNavigate();
    };
    actions.openConversation = [deps, onNavigate](const panels::FriendItemModel &item) {
        openConversationWith(deps.panels, item.id);
        if (onNavigate)
            onNavigate();
    };
    // The slot is read when the menu is asked for, not when this lambda is made; at that earlier
    // point it is still empty.
    actions.openMenu = [deps, sidebar](const panels::FriendItemModel &item, QPoint at) {
        core::detach(deps.panels.zone, conversationMenu(deps, QPointer<QWidget>(sidebar->data()), item, at));
    };
    auto *widget = new panels::HomeSidebar(deps.panels.theme, std::move(actions), deps.panels.avatarPictures);
    *sidebar = widget;
    // Shared with the refresh lambda below, so the same FriendProfiles serves each refresh instead
    // of being built anew.
    auto profiles = std::make_shared<flows::FriendProfiles>(deps.panels.auth.userCacheProvider, deps.panels.zone);
    const panels::PanelDeps &p = deps.panels;
    // The list names the providers behind homeInputs, including the user cache that the profiles
    // are built on and the presence map that presenceStatuses reads.
    refreshOn(
        widget, [widget, deps, profiles] { widget->setModel(panels::homeSidebarFor(homeInputs(deps, *profiles))); },
        p.auth.currentUserProvider, p.social.friendshipsProvider, p.auth.userCacheProvider, p.social.unreadDmsProvider,
        p.presence.onlineUsersProvider, p.presence.presenceMapProvider, deps.voice.friendsInCallProvider,
        p.social.mutedDmsProvider, p.social.dmLastActivityProvider, p.social.selectedFriendIdProvider,
        p.servers.selectedHomePageProvider);
    return widget;
}

panels::FriendsPage *makeFriendsPage(ServerActionDeps deps, QWidget *parent)
{
    auto page = std::make_shared<QPointer<panels::FriendsPage>>();
    auto filter = std::make_shared<panels::FriendsFilter>(panels::FriendsFilter::All);
    // The filter action needs the refresh, the refresh needs the widget, and the widget needs the
    // actions. This empty function breaks the circle: the action holds the pointer, and the body
    // is assigned once the widget exists. It must not be called before that, since calling an
    // empty std::function throws.
    auto refresh = std::make_shared<std::function<void()>>();
    auto context = [page] { return QPointer<QWidget>(page->data()); };
    auto friendships
        = [deps]() -> providers::FriendshipsNotifier & { return deps.panels.social.friendshipsProvider.get(); };
    panels::FriendsPageActions actions;
    // No provider publishes a filter change, so the action stores the choice and runs the refresh
    // itself, at once.
    actions.setFilter = [filter, refresh](panels::FriendsFilter chosen) {
        *filter = chosen;
        (*refresh)();
    };
    actions.addFriend = [deps, context] { core::detach(deps.panels.zone, addFriend(deps, context())); };
    actions.openConversation = [deps](const panels::FriendRowModel &row) { openConversationWith(deps.panels, row.id); };
    // The profile callback is optional, and it needs a live page to show over.
    actions.openProfile = [deps, context](const panels::FriendRowModel &row) {
        if (deps.panels.showProfile && context())
            deps.panels.showProfile(context(), row.id);
    };
    actions.openMore = [deps, context](const panels::FriendRowModel &row, QPoint at) {
        core::detach(deps.panels.zone, friendRowMenu(deps, context(), row, at));
    };
    actions.accept
        = [deps, friendships](const QString &id) { core::detach(deps.panels.zone, friendships().accept(id)); };
    actions.decline
        = [deps, friendships](const QString &id) { core::detach(deps.panels.zone, friendships().decline(id)); };
    // Withdrawing a request uses the same remove call as ending a friendship, but without the
    // confirmation dialog.
    actions.cancel
        = [deps, friendships](const QString &id) { core::detach(deps.panels.zone, friendships().remove(id)); };

    auto *widget = new panels::FriendsPage(deps.panels.theme, std::move(actions), deps.panels.avatarPictures, parent);
    *page = widget;
    auto profiles = std::make_shared<flows::FriendProfiles>(deps.panels.auth.userCacheProvider, deps.panels.zone);
    *refresh = [widget, deps, profiles, filter] {
        widget->setModel(panels::friendsPageFor(friendsInputs(deps, *profiles, *filter)));
    };
    const panels::PanelDeps &p = deps.panels;
    // refreshOn is given the function's present content, so the assignment above has to come
    // first. The filter is shared by pointer, so this refresh also sees the latest choice.
    refreshOn(widget, *refresh, p.auth.currentUserProvider, p.social.friendshipsProvider, p.auth.userCacheProvider,
        p.presence.onlineUsersProvider, p.presence.presenceMapProvider, deps.voice.friendsInCallProvider);
    return widget;
}

} // namespace quenli::ui::dashboard
