#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class OverlayLayer;
}

namespace quenli::ui::panels {

/// The code in what the user typed: a leading "invite:" (any letter case,
/// at the very start) and the white space after it are dropped; the code
/// keeps its letter case.
QString inviteCodeFromText(const QString &text);

/// "Create Server": the trimmed name, or none for Cancel and the barrier.
[[nodiscard]] QCoro::Task<std::optional<QString>> askServerName(kit::OverlayLayer &layer, config::ThemeManager &theme);
/// "Join Server": the trimmed text, or none.
[[nodiscard]] QCoro::Task<std::optional<QString>> askInviteText(kit::OverlayLayer &layer, config::ThemeManager &theme);
/// "Leave Server": true only when confirmed.
[[nodiscard]] QCoro::Task<bool> askLeaveServer(kit::OverlayLayer &layer, config::ThemeManager &theme);
/// "Delete Server": true only when confirmed with "DELETE" typed.
[[nodiscard]] QCoro::Task<bool> askDeleteServer(
    kit::OverlayLayer &layer, config::ThemeManager &theme, QString serverName);

} // namespace quenli::ui::panels
