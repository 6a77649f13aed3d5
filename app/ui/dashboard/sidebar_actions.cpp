/*
 * Carries out what the user does in the channel sidebar: opening and joining channels, dropping
 * them elsewhere, and the menus with their dialogs. A menu opener reads the permissions, has the
 * entries worked out and hands them to showMenu(), which binds each usable entry to its work
 * through actionFor(). That work mostly starts one of the coroutines here, which asks in a dialog,
 * stops when there is no usable answer, and then changes the server through its provider. Nothing
 * is kept between calls; state is read from the providers when it is needed.
 */
#include "ui/dashboard/sidebar_actions.h"

#include "core/error_zone.h"
#include "flows/rank_rules.h"
#include "providers/auth_providers.h"
#include "providers/permission_providers.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "providers/voice_providers.h"
#include "ui/kit/context_menu.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/panels/channel_dialogs.h"
#include "ui/panels/override_menu_row.h"
#include "ui/panels/sidebar_menus.h"

namespace quenli::ui::dashboard {

namespace {

using models::Permission;
using panels::SidebarMenuAction;
using services::NotificationMode;

// Reads the permission as it stands at the call, so a menu's entries reflect the moment it was
// opened.
bool may(const panels::PanelDeps &deps, Permission::Value permission)
{
    return deps.permissions.hasPermissionProvider(permission).read();
}

/// The menu rows of `entries`; `onTap` gives each entry's action its work.
QList<kit::ContextMenuItem> menuItems(config::ThemeManager &theme, const QList<panels::SidebarMenuEntry> &entries,
    const std::function<std::function<void()>(SidebarMenuAction)> &onTap)
{
    return kit::menuItemsFor(entries, [&](const panels::SidebarMenuEntry &entry, kit::ContextMenuItem &item) {
        // Such a row can't be tapped and draws itself with a note: the refusal's text if there is
        // one, otherwise "Server override". It must carry an icon and every other row an action,
        // since both are dereferenced here.
        if (entry.serverOverride || entry.refusal) {
            item.isDisabled = true;
            item.customBuilder = [&theme, label = entry.label, icon = *entry.icon,
                                     note = entry.refusal.value_or(QStringLiteral("Server override"))](
                                     QWidget *, const std::function<void()> &) -> QWidget * {
                return new panels::OverrideMenuRow(theme, label, icon, note);
            };
        } else {
            item.onTap = onTap(*entry.action);
        }
    });
}

void setChannelMode(const panels::PanelDeps &deps, const QString &channelId, NotificationMode mode)
{
    // Not reported: the marks keep the old mode when it fails.
    core::detach(deps.zone, deps.social.channelNotifSettingsProvider.get().setMode(channelId, mode));
}

} // namespace

void openChannel(const panels::PanelDeps &deps, const models::Channel &channel, const std::function<void()> &onNavigate)
{
    // The selection changes before the navigation, so whatever `onNavigate` shows already finds
    // the new channel selected.
    deps.servers.selectedChannelIdProvider.set(channel.id);
    if (onNavigate)
        onNavigate();
}

void joinVoiceChannel(const ServerActionDeps &deps, QPointer<QWidget> sidebar, const models::Channel &channel)
{
    // Choosing the room the user is already in does nothing, so a second click does not start
    // another join.
    if (deps.voice.voiceChannelIdProvider.read() == std::optional(channel.id))
        return;
    // The permission is checked before the user: a missing permission is told to the user, while a
    // missing user ends the call silently. When the sidebar has gone, the join is still refused,
    // just without the message.
    if (!deps.panels.permissions.hasChannelPermissionProvider({ channel.id, Permission::Connect }).read()) {
        if (sidebar)
            kit::showQuenliSnackBar(sidebar, QStringLiteral("You do not have permission to connect to this channel"));
        return;
    }
    const auto &me = deps.panels.auth.currentUserProvider.read();
    if (!me)
        return;
    // The join leaves any other room and reports its own failures.
    core::detach(deps.panels.zone,
        deps.voice.voiceServiceProvider.get().join(channel.id, me->id, me->avatarPath.value_or(QString()),
            panels::shownName(*me), providers::VoiceJoinOptions { channel.name, false }));
}

void dropChannel(const panels::PanelDeps &deps, const QList<panels::SidebarItem> &items, int from, int to)
{
    if (!may(deps, Permission::ManageChannels))
        return;
    // `from` and `to` are positions in `items`, the rows as the sidebar showed them, not in the
    // server's channel list. Without a resulting drop nothing is sent.
    const std::optional<panels::ChannelDrop> drop = panels::channelDropFor(items, from, to);
    if (!drop)
        return;
    auto &channels = deps.servers.channelsProvider;
    // An unset `moveTo` means that only the order changes. The move is started and not awaited, so
    // the order below is worked out and sent without waiting for its result.
    if (drop->moveTo)
        core::detach(deps.zone, channels.get().moveToCategory(drop->channelId, *drop->moveTo));
    const auto &server = deps.servers.selectedServerProvider.read();
    // The ids come from the sorted channels rather than from `items`, because `items` can lack
    // channels that the user does not see, and these have to be in the written order too.
    QStringList held;
    for (const models::Channel &channel : deps.servers.sortedChannelsProvider.read())
        held.append(channel.id);
    // With no selected server there is no saved order to start from, and an empty one is passed.
    const QStringList order
        = panels::mergedChannelOrder(server ? server->channelOrder : QStringList(), held, drop->visibleOrder);
    core::detach(deps.zone, channels.get().reorderByArray(order));
}

// The parameters are taken by value, here and in the coroutines below, because they must last
// through the wait for the dialog, even when the menu that started the call has closed by then.
QCoro::Task<> createChannel(ServerActionDeps deps, std::optional<QString> categoryId)
{
    // The layer is a QPointer and null once the overlay is destroyed; without it there is nowhere
    // to ask, so nothing is created.
    if (!deps.layer)
        co_return;
    auto ask = panels::askNewChannel(*deps.layer, deps.panels.theme);
    const std::optional<panels::NewChannel> answer = co_await std::move(ask);
    // No answer and an empty name are treated alike: nothing is created.
    if (!answer || answer->name.isEmpty())
        co_return;
    // The provider is asked for its holder only now, so no reference to it is held while the
    // dialog is open.
    auto create = deps.panels.servers.channelsProvider.get().create(categoryId, answer->name, answer->type);
    co_await std::move(create);
}

QCoro::Task<> createCategory(ServerActionDeps deps)
{
    if (!deps.layer)
        co_return;
    auto ask = panels::askCategoryName(*deps.layer, deps.panels.theme);
    const std::optional<QString> name = co_await std::move(ask);
    if (!name || name->isEmpty())
        co_return;
    auto create = deps.panels.servers.categoriesProvider.get().create(*name);
    co_await std::move(create);
}

QCoro::Task<> renameCategory(ServerActionDeps deps, models::ChannelCategory category)
{
    if (!deps.layer)
        co_return;
    auto ask = panels::askCategoryRename(*deps.layer, deps.panels.theme, category.name);
    const std::optional<QString> answer = co_await std::move(ask);
    // The answer is compared with the name held in `category`, a copy from when the rename was
    // started. Without a changed name no request is made.
    const std::optional<QString> name = panels::changedName(answer, category.name);
    if (!name)
        co_return;
    auto rename = deps.panels.servers.categoriesProvider.get().rename(category.id, *name);
    co_await std::move(rename);
}

QCoro::Task<> deleteCategory(ServerActionDeps deps, models::ChannelCategory category)
{
    if (!deps.layer)
        co_return;
    auto ask = panels::askDeleteCategory(*deps.layer, deps.panels.theme, category.name);
    if (!co_await std::move(ask))
        co_return;
    // The removal is awaited before the reload starts. Run side by side, the reload could still
    // fetch channels that name the removed category.
    auto remove = deps.panels.servers.categoriesProvider.get().remove(category.id);
    co_await std::move(remove);
    // The backend has cleared the category of its channels.
    auto refresh = deps.panels.servers.channelsProvider.get().refresh();
    co_await std::move(refresh);
}

QCoro::Task<> renameChannel(ServerActionDeps deps, models::Channel channel)
{
    if (!deps.layer)
        co_return;
    auto ask = panels::askChannelRename(*deps.layer, deps.panels.theme, channel.name);
    const std::optional<QString> answer = co_await std::move(ask);
    // As with categories, only a changed name leads to a request.
    const std::optional<QString> name = panels::changedName(answer, channel.name);
    if (!name)
        co_return;
    auto rename = deps.panels.servers.channelsProvider.get().rename(channel.id, *name);
    co_await std::move(rename);
}

QCoro::Task<> deleteChannel(ServerActionDeps deps, models::Channel channel)
{
    if (!deps.layer)
        co_return;
    auto ask = panels::askDeleteChannel(*deps.layer, deps.panels.theme, channel.name);
    if (!co_await std::move(ask))
        co_return;
    // The open channel closes before its row goes, so nothing reads it in between.
    if (deps.panels.servers.selectedChannelIdProvider.read() == std::optional(channel.id))
        deps.panels.servers.selectedChannelIdProvider.set(std::nullopt);
    // Only the deleted channel is deselected above; when another one is open, it stays open.
    auto remove = deps.panels.servers.channelsProvider.get().remove(channel.id);
    co_await std::move(remove);
}

namespace {

/// What a menu was opened on: a category (with its position) or a channel,
/// neither for the header and the list's empty space.
struct MenuTarget {
    std::optional<models::ChannelCategory> category;
    // Index in the category list as it was when the menu opened; -1 when there is no category or
    // it was not found.
    int position = -1;
    std::optional<models::Channel> channel;
};

// Gives the work that runs when an entry is tapped. Each closure copies what it uses, so it does
// not depend on `target` after this call. The target has to fit the action: renaming or deleting a
// category dereferences the category, and the channel's permissions, rename and delete dereference
// the channel. Such an action may therefore only appear in a menu opened on that kind of target.
std::function<void()> actionFor(const ServerActionDeps &deps, SidebarMenuAction action, const MenuTarget &target)
{
    // Unset for the header and the empty space, so a channel created from there is asked for
    // without a category.
    const std::optional<QString> categoryId = target.category ? std::optional(target.category->id) : std::nullopt;
    const QString channelId = target.channel ? target.channel->id : QString();
    switch (action) {
    case SidebarMenuAction::CreateCategory:
        return [deps] { core::detach(deps.panels.zone, createCategory(deps)); };
    case SidebarMenuAction::CreateChannel:
        return [deps, categoryId] { core::detach(deps.panels.zone, createChannel(deps, categoryId)); };
    case SidebarMenuAction::ServerSettings:
        return [deps] {
            if (deps.showServerSettings)
                deps.showServerSettings();
        };
    case SidebarMenuAction::MoveUp:
    case SidebarMenuAction::MoveDown: {
        // For a category at position 2, MoveUp calls reorder(2, 1) and MoveDown reorder(2, 3). The
        // ends of the list are not checked here, so the menu must not offer a move past them.
        const int to = target.position + (action == SidebarMenuAction::MoveUp ? -1 : 1);
        return [deps, from = target.position, to] {
            core::detach(deps.panels.zone, deps.panels.servers.categoriesProvider.get().reorder(from, to));
        };
    }
    case SidebarMenuAction::RenameCategory:
        return [deps, category = *target.category] { core::detach(deps.panels.zone, renameCategory(deps, category)); };
    case SidebarMenuAction::DeleteCategory:
        return [deps, category = *target.category] { core::detach(deps.panels.zone, deleteCategory(deps, category)); };
    case SidebarMenuAction::NotifyAll:
        return [deps, channelId] { setChannelMode(deps.panels, channelId, NotificationMode::All); };
    case SidebarMenuAction::NotifyMentions:
        return [deps, channelId] { setChannelMode(deps.panels, channelId, NotificationMode::Mentions); };
    case SidebarMenuAction::NotifyMuted:
        return [deps, channelId] { setChannelMode(deps.panels, channelId, NotificationMode::Muted); };
    case SidebarMenuAction::Permissions:
        return [deps, channel = *target.channel] {
            if (deps.openChannelPermissions)
                deps.openChannelPermissions(channel);
        };
    case SidebarMenuAction::RenameChannel:
        return [deps, channel = *target.channel] { core::detach(deps.panels.zone, renameChannel(deps, channel)); };
    case SidebarMenuAction::DeleteChannel:
        return [deps, channel = *target.channel] { core::detach(deps.panels.zone, deleteChannel(deps, channel)); };
    }
    // An action without a case above gets an empty function.
    return {};
}

// The common last step of the four menu openers below; it finishes when the menu's own task does.
QCoro::Task<> showMenu(ServerActionDeps deps, QPointer<QWidget> sidebar, QPoint at,
    QList<panels::SidebarMenuEntry> entries, MenuTarget target)
{
    // With no entry the user may use, no menu opens.
    if (!sidebar || entries.isEmpty())
        co_return;
    // Borrowing `deps` and `target` is enough, because the lambda runs only while the rows are
    // built; what a later tap needs has been copied by actionFor().
    QList<kit::ContextMenuItem> items = menuItems(deps.panels.theme, entries,
        [&deps, &target](SidebarMenuAction action) { return actionFor(deps, action, target); });
    auto menu = kit::showQuenliContextMenu(sidebar, deps.panels.theme, at, std::move(items));
    co_await std::move(menu);
}

} // namespace

QCoro::Task<> openServerHeaderMenu(ServerActionDeps deps, QPointer<QWidget> sidebar, QPoint at)
{
    auto entries = panels::serverHeaderMenuFor(may(deps.panels, Permission::ManageChannels),
        may(deps.panels, Permission::ManageServer), may(deps.panels, Permission::ManageRoles));
    // The empty target says that the menu belongs to neither a category nor a channel.
    auto menu = showMenu(deps, sidebar, at, std::move(entries), {});
    co_await std::move(menu);
}

QCoro::Task<> openListAreaMenu(ServerActionDeps deps, QPointer<QWidget> sidebar, QPoint at)
{
    auto entries = panels::listAreaMenuFor(may(deps.panels, Permission::ManageChannels));
    auto menu = showMenu(deps, sidebar, at, std::move(entries), {});
    co_await std::move(menu);
}

QCoro::Task<> openCategoryMenu(
    ServerActionDeps deps, QPointer<QWidget> sidebar, models::ChannelCategory category, QPoint at)
{
    // A copy, so the position and the count below come from the same list.
    const QList<models::ChannelCategory> categories = deps.panels.servers.categoriesProvider.read();
    MenuTarget target;
    target.category = category;
    // With categories A, B and C and the menu on B, the position is 1 of 3, so there is a
    // neighbour on both sides. A category that has left the list keeps -1.
    for (int i = 0; i < categories.size(); ++i) {
        if (categories.at(i).id == category.id)
            target.position = i;
    }
    auto entries = panels::categoryMenuFor(
        may(deps.panels, Permission::ManageChannels), target.position, int(categories.size()));
    auto menu = showMenu(deps, sidebar, at, std::move(entries), std::move(target));
    co_await std::move(menu);
}

QCoro::Task<> openChannelMenu(ServerActionDeps deps, QPointer<QWidget> sidebar, models::Channel channel, QPoint at)
{
    auto &social = deps.panels.social;
    panels::ChannelMenuInputs inputs;
    inputs.type = channel.type;
    // A channel or server without an entry in the settings counts as All.
    inputs.mode = social.channelNotifSettingsProvider.read().value(channel.id, NotificationMode::All);
    inputs.serverMode = social.serverNotifSettingsProvider.read().value(channel.serverId, NotificationMode::All);
    inputs.manageChannels = may(deps.panels, Permission::ManageChannels);
    inputs.permissionsDialog = bool(deps.openChannelPermissions);
    const auto &me = deps.panels.auth.currentUserProvider.read();
    const auto &server = deps.panels.servers.selectedServerProvider.read();
    // Without a signed-in user the viewer is no owner and has position -1, and the mask below is
    // 0, so the refusal is decided as for somebody with no rights at all.
    const flows::RoleViewer viewer { server && me && server->ownerId == me->id,
        me ? deps.panels.permissions.highestRolePositionProvider(me->id).read() : -1 };
    inputs.permissionsRefusal = flows::channelOverridesRefusal(
        viewer, me ? deps.panels.permissions.channelMaskProvider(channel.id).read() : 0);
    MenuTarget target;
    target.channel = channel;
    auto menu = showMenu(deps, sidebar, at, panels::channelMenuFor(inputs), std::move(target));
    co_await std::move(menu);
}

} // namespace quenli::ui::dashboard
