#pragma once

#include "models/server.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace quenli::ui::server_settings {

/// The sections of the server settings screen, in the navigation's order.
enum class SettingsSection { Overview, Roles, Members, Bans, Extensions };

/// "overview", "roles", "members", "bans" or "extensions".
QString sectionKey(SettingsSection section);

/// One entry of the navigation column.
struct SettingsNavItem {
    SettingsSection section = SettingsSection::Overview;
    QString label;
    bool selected = false;
    bool operator==(const SettingsNavItem &) const = default;
};

/// What the screen rests on: the selected server and the signed-in user's
/// server permissions in it.
struct SettingsShellInputs {
    std::optional<models::Server> server;
    bool manageServer = false;
    bool manageRoles = false;
    bool banMembers = false;
    bool manageExtensions = false;
    bool operator==(const SettingsShellInputs &) const = default;
};

struct SettingsShellModel {
    /// Without a server the screen is an empty area, header included.
    bool hasServer = false;
    QString title;
    QList<SettingsNavItem> items;
    /// The section the pane shows; none when the user may not see the
    /// selected one (the pane is then empty, the selection stays).
    std::optional<SettingsSection> pane;
    bool operator==(const SettingsShellModel &) const = default;
};

/// The navigation offers the sections the user may use ("Members" always);
/// the selected one is highlighted only while it is offered.
SettingsShellModel settingsShellFor(const SettingsShellInputs &inputs, SettingsSection selected);

/// What the overview section shows of the server.
struct OverviewModel {
    QString name;
    bool hasIcon = false;
    bool operator==(const OverviewModel &) const = default;
};

OverviewModel overviewFor(const std::optional<models::Server> &server);

/// Windows this wide or narrower show the settings and the role editor full-screen.
inline constexpr int kFullScreenMaxWidth = 768;

/// The box of a dialog that covers `widthShare` × `heightShare` of a window
/// of `window` (measured once, when it opens), or the whole window at
/// `kFullScreenMaxWidth` pixels or less. None: full-screen.
std::optional<QSize> dialogSizeFor(QSize window, double widthShare, double heightShare);
/// The settings screen: 90% × 90%.
std::optional<QSize> settingsDialogSize(QSize window);
/// The role editor: 70% × 85%.
std::optional<QSize> roleEditorDialogSize(QSize window);
/// Where a dialog of `size` (none: full-screen, the whole page) stands on
/// a page covering `pageInWindow` of a window of `window`: centred on the
/// window, in the page's coordinates.
QRect dialogBoxOn(const QRect &pageInWindow, QSize window, std::optional<QSize> size);

} // namespace quenli::ui::server_settings
