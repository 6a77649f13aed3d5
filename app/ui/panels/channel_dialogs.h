#pragma once

#include "models/channel.h"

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

/// What "Create Channel" answers: the trimmed name and the chosen kind.
struct NewChannel {
    QString name;
    models::ChannelType type = models::ChannelType::Text;
};

/// "Create Channel": a name and "Text" or "Voice" (text at first); none for
/// Cancel, Escape and the barrier.
[[nodiscard]] QCoro::Task<std::optional<NewChannel>> askNewChannel(
    kit::OverlayLayer &layer, config::ThemeManager &theme);
/// "Create Category": the trimmed name, or none.
[[nodiscard]] QCoro::Task<std::optional<QString>> askCategoryName(
    kit::OverlayLayer &layer, config::ThemeManager &theme);
/// "Rename Category" and "Rename Channel", filled with the current name: the
/// trimmed text, or none.
[[nodiscard]] QCoro::Task<std::optional<QString>> askCategoryRename(
    kit::OverlayLayer &layer, config::ThemeManager &theme, QString current);
[[nodiscard]] QCoro::Task<std::optional<QString>> askChannelRename(
    kit::OverlayLayer &layer, config::ThemeManager &theme, QString current);
/// The confirmations of deleting: true only when confirmed.
[[nodiscard]] QCoro::Task<bool> askDeleteCategory(kit::OverlayLayer &layer, config::ThemeManager &theme, QString name);
[[nodiscard]] QCoro::Task<bool> askDeleteChannel(kit::OverlayLayer &layer, config::ThemeManager &theme, QString name);

/// The name a dialog's answer gives, when it should be written: present,
/// not empty and not `current`.
std::optional<QString> changedName(const std::optional<QString> &answer, const QString &current);

} // namespace quenli::ui::panels
