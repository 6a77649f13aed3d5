#pragma once

#include "ui/server_settings/server_settings_wiring.h"

class QWidget;

namespace quenli::ui::server_settings {

/// The bans section of the settings, new each time "Bans" is chosen: it
/// loads the selected server's bans once, then lists them.
QWidget *makeBansSection(const ServerSettingsDeps &deps);

} // namespace quenli::ui::server_settings
