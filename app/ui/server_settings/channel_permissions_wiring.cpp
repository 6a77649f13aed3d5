/*
 * Opens the channel permission dialog and ties it to the providers. Everything the dialog shows
 * comes from inputsOf(), which reads the providers into one plain value; the refresh lambda hands
 * over a new value when it is called. Writes go the other way, through the action callbacks to the
 * channel's overrides notifier. The dialog is built before the modal that holds it, so its close
 * action reaches the modal through a shared pointer that is filled last.
 */
#include "ui/server_settings/channel_permissions_wiring.h"

#include "core/error_zone.h"
#include "providers/auth_providers.h"
#include "providers/permission_providers.h"
#include "providers/role_providers.h"
#include "providers/server_providers.h"
#include "ui/kit/overlay_layer.h"
#include "ui/refresh_on.h"
#include "ui/server_settings/channel_permissions_dialog.h"
#include "ui/server_settings/settings_models.h"
#include "utils/friendly_error.h"

namespace quenli::ui::server_settings {

namespace {

using models::Permission;
using Load = providers::ChannelOverridesNotifier::Load;

// An upper limit: a smaller page shrinks the card.
constexpr QSize kCardSize(600, 500);

// Whatever is neither loaded nor failed counts as loading.
OverridesLoad loadOf(Load load)
{
    switch (load) {
    case Load::Loaded:
        return OverridesLoad::Loaded;
    case Load::Failed:
        return OverridesLoad::Failed;
    case Load::Loading:
        break;
    }
    return OverridesLoad::Loading;
}

// A full reading on each call, with nothing kept between calls, so the dialog can compare it with
// the one before and ignore an equal one.
ChannelPermissionsInputs inputsOf(
    const ChannelPermissionsDeps &deps, const QString &channelId, const providers::ChannelOverridesNotifier &stored)
{
    ChannelPermissionsInputs inputs;
    const auto &server = deps.servers.selectedServerProvider.read();
    const auto &me = deps.auth.currentUserProvider.read();
    inputs.roles = deps.roles.serverRolesProvider.read();
    inputs.roleOrder = server ? server->roleOrder : QStringList();
    // The order of the tests matters: the ids are compared only once both the server and the user
    // are known to exist.
    inputs.viewer.rank.isOwner = server && me && server->ownerId == me->id;
    // Without a current user there is no id to ask for, and the position is -1.
    inputs.viewer.rank.highestPosition = me ? deps.permissions.highestRolePositionProvider(me->id).read() : -1;
    inputs.viewer.channelMask = deps.permissions.channelMaskProvider(channelId).read();
    inputs.saved = stored.state();
    inputs.load = loadOf(stored.loadState());
    // The error is read only in the failed state; otherwise the message stays unset.
    if (stored.loadState() == Load::Failed)
        inputs.loadError = QStringLiteral("The channel's permissions could not be loaded: ")
            + utils::friendlyError(stored.loadError());
    return inputs;
}

} // namespace

kit::Modal *showChannelPermissions(ChannelPermissionsDeps deps, const models::Channel &channel)
{
    kit::OverlayLayer *layer = deps.layer;
    if (!layer)
        return nullptr;
    core::ErrorZone &zone = deps.zone;
    auto &roles = deps.roles;
    // The refresh lambda keeps this reference, so the notifier has to outlive the dialog.
    providers::ChannelOverridesNotifier &stored = roles.channelOverridesProvider(channel.id);
    // A load in flight is fresh enough; otherwise another admin may have saved since.
    if (stored.loadState() != Load::Loading)
        core::detach(zone, stored.reload());

    // Decided once, at opening. The dialog and the placement below share the result, so the
    // rounded card and its position always go together.
    const bool card = layer->page()->width() > kFullScreenMaxWidth;
    // The close action is made before the modal exists, so it shares this holder, which is filled
    // when the layer opens the dialog. The QPointer inside turns null once the modal is deleted,
    // and closing then does nothing.
    auto modal = std::make_shared<QPointer<kit::Modal>>();
    ChannelPermissionsActions actions;
    const QString channelId = channel.id;
    // Holds a copy of the id rather than `channel`, which may be gone by the time of a save.
    // Neither write refers to the dialog, so a save can finish after it has closed.
    actions.setOverride = [&roles, channelId](QString roleId, providers::OverrideEntry pair) {
        return roles.channelOverridesProvider(channelId).setOverride(std::move(roleId), pair.allow, pair.deny);
    };
    actions.removeOverride = [&roles, channelId](QString roleId) {
        return roles.channelOverridesProvider(channelId).removeOverride(std::move(roleId));
    };
    actions.saved = [&roles, &zone] {
        // Which channels show follows; nobody waits for it.
        core::detach(zone, [](providers::RoleProviders &holders) -> QCoro::Task<> {
            // The providers come in as a parameter, not a capture: the lambda object is gone after
            // this statement, while its parameters live on in the coroutine's frame.
            auto refresh = holders.serverChannelOverridesProvider.get().refresh();
            co_await std::move(refresh);
        }(roles));
    };
    actions.close = [modal] {
        if (*modal)
            (*modal)->close();
    };
    auto *dialog = new ChannelPermissionsDialog(
        deps.theme, zone, channel.name, channel.type, std::move(actions), card, deps.statusTime);
    auto refresh = [dialog, deps, channelId, &stored] { dialog->setInputs(inputsOf(deps, channelId, stored)); };
    auto &servers = deps.servers;
    auto &auth = deps.auth;
    auto &manage = deps.permissions.channelMaskProvider(channelId);
    // The highest position is kept per user id, so it can be watched only when there is a user.
    if (const auto &me = auth.currentUserProvider.read())
        refreshOn(dialog, refresh, roles.serverRolesProvider, stored, auth.currentUserProvider,
            servers.selectedServerProvider, manage, deps.permissions.highestRolePositionProvider(me->id));
    else
        refreshOn(dialog, refresh, roles.serverRolesProvider, stored, auth.currentUserProvider,
            servers.selectedServerProvider, manage);

    kit::ModalOptions options;
    options.name = QStringLiteral("channelPermissions.modal");
    options.place = [card](QSize page) {
        if (!card)
            return QRect(QPoint(0, 0), page);
        // Cut to the page first, then centred. A page of 1000 × 800 puts the card at (200, 150);
        // one of 900 × 400 gives a card of 600 × 400 at (150, 0).
        const QSize size = kCardSize.boundedTo(page);
        return QRect(QPoint((page.width() - size.width()) / 2, (page.height() - size.height()) / 2), size);
    };
    *modal = layer->open(dialog, std::move(options));
    return *modal;
}

} // namespace quenli::ui::server_settings
