#pragma once

#include "ui/server_settings/server_settings_wiring.h"

#include <QCoroTask>
#include <QPointer>

class QWidget;

namespace quenli::ui::server_settings {

/// The owner hands the selected server to one of its other members, chosen
/// in the transfer dialog; then the members and the server list reload.
/// A refusal is reported on `shown` while it is there.
[[nodiscard]] QCoro::Task<> transferOwnership(ServerSettingsDeps deps, QPointer<QWidget> shown);

} // namespace quenli::ui::server_settings
