#pragma once

class QWidget;

namespace quenli::ui::server_settings {

struct ServerSettingsDeps;

/// The members section of the selected server: its rows follow the member
/// rows, the roles and the viewer's rank; its actions confirm, then write.
QWidget *makeMembersSection(const ServerSettingsDeps &deps);

} // namespace quenli::ui::server_settings
