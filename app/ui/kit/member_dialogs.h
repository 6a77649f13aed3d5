#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {

class OverlayLayer;

/// "Kick Member": "Kick <name> from the server?" with "Cancel" and a red
/// "Kick" (object name "kickMember"); true only when confirmed.
[[nodiscard]] QCoro::Task<bool> askKickMember(OverlayLayer &layer, config::ThemeManager &theme, QString name);

/// "Ban Member": "Ban <name> from the server?" over a "Reason (optional)"
/// field, with "Cancel" and a red "Ban" (object name "banMember"). The
/// field's text as typed when confirmed, none otherwise.
[[nodiscard]] QCoro::Task<std::optional<QString>> askBanMember(
    OverlayLayer &layer, config::ThemeManager &theme, QString name);

} // namespace quenli::ui::kit
