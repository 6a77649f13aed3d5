/*
 * Each function words one dialog and hands it to the kit, returning the kit's task unchanged; none
 * is a coroutine, so the kit is called at once. They write nothing: the answer goes to the caller
 * that awaits the task.
 */
#include "ui/server_settings/settings_dialogs.h"

#include "ui/kit/confirm_dialog.h"
#include "ui/kit/text_dialog.h"

namespace quenli::ui::server_settings {

QCoro::Task<std::optional<QString>> askServerName(
    kit::OverlayLayer &layer, config::ThemeManager &theme, QString current)
{
    // `current` is taken by value and moved on, so the caller's string need not outlive the call.
    return kit::askText(layer, theme,
        { QStringLiteral("renameServer"), QStringLiteral("Rename Server"), QStringLiteral("Server Name"),
            QStringLiteral("Save"), std::nullopt, std::move(current), false });
}

QCoro::Task<std::optional<QString>> askRoleName(kit::OverlayLayer &layer, config::ThemeManager &theme)
{
    return kit::askText(layer, theme,
        { QStringLiteral("createRole"), QStringLiteral("Create Role"), QStringLiteral("Role Name"),
            QStringLiteral("Create"), std::nullopt, {} });
}

QCoro::Task<bool> askDeleteRole(kit::OverlayLayer &layer, config::ThemeManager &theme, QString roleName)
{
    // A role name that itself contains "%1" is shown as typed, because `arg` runs only once.
    return kit::showConfirmDialog(layer, theme,
        { QStringLiteral("deleteRole"), QStringLiteral("Delete Role"),
            QStringLiteral("Are you sure you want to delete \"%1\"? Members with this role will lose its permissions.")
                .arg(roleName),
            QStringLiteral("Delete") });
}

QCoro::Task<bool> askUnban(kit::OverlayLayer &layer, config::ThemeManager &theme, QString name)
{
    // The style is given here, while the role deletion leaves it to the kit's default.
    return kit::showConfirmDialog(layer, theme,
        { QStringLiteral("unban"), QStringLiteral("Unban User"),
            QStringLiteral("Unban %1? They will be able to rejoin the server.").arg(name), QStringLiteral("Unban"),
            kit::DialogButton::Style::Filled });
}

} // namespace quenli::ui::server_settings
