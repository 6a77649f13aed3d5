/*
 * Connects the ban list to its provider. makeBansSection builds the widget, redraws it after the
 * provider publishes and starts the load; a confirmed unban goes back to the provider. The shared
 * loaded flag turns true only after this section's own load succeeds, so earlier publishes keep
 * the spinner.
 */
#include "ui/server_settings/bans_wiring.h"

#include "core/error_zone.h"
#include "providers/role_providers.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/refresh_on.h"
#include "ui/server_settings/bans_section.h"
#include "ui/server_settings/settings_dialogs.h"
#include "utils/friendly_error.h"

namespace quenli::ui::server_settings {

namespace {

/// `loaded` tells whether this section's own load finished; the rows come from the holder.
QCoro::Task<> loadBans(providers::RoleProviders &roles, QPointer<BansSection> shown, std::shared_ptr<bool> loaded)
{
    // A failure leaves the spinner; the zone logs it.
    auto load = roles.serverBansProvider.get().load();
    co_await std::move(load);
    // The section may be destroyed while the load is suspended; the QPointer is then null.
    if (!shown)
        co_return;
    *loaded = true;
    shown->setModel(bansFor(true, roles.serverBansProvider.read()));
}

QCoro::Task<> unban(ServerSettingsDeps deps, QPointer<BansSection> shown, BanRowModel ban)
{
    if (!deps.layer)
        co_return;
    auto ask = askUnban(*deps.layer, deps.theme, ban.name);
    if (!co_await std::move(ask))
        co_return;
    try {
        auto lift = deps.roles.serverBansProvider.get().unban(ban.userId);
        co_await std::move(lift);
    } catch (...) {
        // The error has nowhere to appear once the section is gone, so it is dropped.
        if (shown)
            kit::showQuenliSnackBar(shown, utils::friendlyError(std::current_exception()));
    }
}

} // namespace

QWidget *makeBansSection(const ServerSettingsDeps &deps)
{
    auto &roles = deps.roles;
    auto *section = new BansSection(deps.theme, deps.avatars, {});
    const QPointer<BansSection> shown(section);
    auto loaded = std::make_shared<bool>(false);
    // Set after construction because the action needs a pointer to the finished section.
    section->setActions(
        { [deps, shown](const BanRowModel &ban) { core::detach(deps.zone, unban(deps, shown, ban)); } });
    // The provider is captured by reference and must outlive the section.
    refreshOn(
        section, [section, loaded, &roles] { section->setModel(bansFor(*loaded, roles.serverBansProvider.read())); },
        roles.serverBansProvider);
    core::detach(deps.zone, loadBans(roles, shown, loaded));
    return section;
}

} // namespace quenli::ui::server_settings
