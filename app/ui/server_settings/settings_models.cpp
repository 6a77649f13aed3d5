/*
 * Pure functions turn the selected server, the user's permissions and the window's size into
 * values to draw or place; they keep no state. The two dialog sizes differ only in the shares they
 * pass to `dialogSizeFor`, and `dialogBoxOn` turns such a size into a position.
 */
#include "ui/server_settings/settings_models.h"

#include "ui/kit/window_box.h"

#include <cmath>

namespace quenli::ui::server_settings {

QString sectionKey(SettingsSection section)
{
    switch (section) {
    case SettingsSection::Overview:
        return QStringLiteral("overview");
    case SettingsSection::Roles:
        return QStringLiteral("roles");
    case SettingsSection::Members:
        return QStringLiteral("members");
    case SettingsSection::Bans:
        return QStringLiteral("bans");
    case SettingsSection::Extensions:
        return QStringLiteral("extensions");
    }
    // Reached only by a value outside the enum; without a default label, compilers can warn about
    // an unhandled section.
    return {};
}

SettingsShellModel settingsShellFor(const SettingsShellInputs &inputs, SettingsSection selected)
{
    SettingsShellModel model;
    if (!inputs.server)
        return model;
    model.hasServer = true;
    model.title = QStringLiteral("Server Settings — ") + inputs.server->name;
    const struct {
        SettingsSection section;
        const char16_t *label;
        bool allowed;
    } entries[] = {
        { SettingsSection::Overview, u"Overview", inputs.manageServer },
        { SettingsSection::Roles, u"Roles", inputs.manageRoles },
        { SettingsSection::Members, u"Members", true },
        { SettingsSection::Bans, u"Bans", inputs.banMembers },
        { SettingsSection::Extensions, u"Extensions", inputs.manageExtensions },
    };
    for (const auto &entry : entries) {
        if (!entry.allowed)
            continue;
        model.items.append({ entry.section, QString::fromUtf16(entry.label), entry.section == selected });
        // Set only from an offered entry: with Roles selected but `manageRoles` false, no item is
        // highlighted and the pane stays empty.
        if (entry.section == selected)
            model.pane = selected;
    }
    return model;
}

OverviewModel overviewFor(const std::optional<models::Server> &server)
{
    if (!server)
        return {};
    return { server->name, server->iconUrl.has_value() && !server->iconUrl->isEmpty() };
}

std::optional<QSize> dialogSizeFor(QSize window, double widthShare, double heightShare)
{
    // Width alone decides: 768 gives none, 769 gives a box, whatever the height.
    if (window.width() <= kFullScreenMaxWidth)
        return std::nullopt;
    // Rounded, not cut: 1280 × 801 at 90% is 1152 × 720.9, so 1152 × 721.
    return QSize(int(std::lround(window.width() * widthShare)), int(std::lround(window.height() * heightShare)));
}

std::optional<QSize> settingsDialogSize(QSize window)
{
    return dialogSizeFor(window, 0.9, 0.9);
}

std::optional<QSize> roleEditorDialogSize(QSize window)
{
    return dialogSizeFor(window, 0.7, 0.85);
}

QRect dialogBoxOn(const QRect &pageInWindow, QSize window, std::optional<QSize> size)
{
    // The origin is (0, 0), not the page's place in the window, as the result is in page
    // coordinates.
    if (!size)
        return QRect(QPoint(0, 0), pageInWindow.size());
    return kit::centredOnWindow(pageInWindow, window, *size);
}

} // namespace quenli::ui::server_settings
