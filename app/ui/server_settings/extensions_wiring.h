#pragma once

#include "ui/server_settings/server_settings_wiring.h"

#include <QString>

#include <memory>

class QWidget;

namespace quenli::ui::kit {
class DelayTimer;
class Modal;
}

namespace quenli::ui::server_settings {

/// The "Extensions" section of the selected server: its installations
/// with their switches, details and uninstall, and the install dialog.
QWidget *makeExtensionsSection(const ServerSettingsDeps &deps);

/// Opens the install dialog for `serverId` on the layer and returns its
/// modal at once (none without a layer). The search waits on `searchDelay`,
/// the event loop's timer when none is given.
kit::Modal *showInstallExtension(
    const ServerSettingsDeps &deps, const QString &serverId, std::unique_ptr<kit::DelayTimer> searchDelay = nullptr);

} // namespace quenli::ui::server_settings
