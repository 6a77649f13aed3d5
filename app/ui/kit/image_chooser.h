#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quenli::platform {
struct FileDialogs;
}

namespace quenli::ui::kit {

/// Asks the desktop's file chooser for one image; its path, or none when the
/// user cancelled.
[[nodiscard]] QCoro::Task<std::optional<QString>> chooseImageFile(platform::FileDialogs &files, QString title);

} // namespace quenli::ui::kit
