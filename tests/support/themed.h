#pragma once

#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "core/preferences.h"

#include <QTemporaryDir>

#include <chrono>

namespace quenli::testing {

/// A theme on preferences of its own, switching with no fade.
struct Themed {
    QTemporaryDir dir;
    core::Preferences preferences { dir.filePath(QStringLiteral("p.json")) };
    config::ThemeModeNotifier mode { preferences };
    config::ThemeManager theme { mode, nullptr, std::chrono::milliseconds(0) };
};

} // namespace quenli::testing
