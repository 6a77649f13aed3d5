#pragma once

#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "core/error_zone.h"
#include "core/preferences.h"

#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <chrono>
#include <exception>

namespace quenli::testing {

/// What a signed-out page needs besides the authentication service: a theme,
/// an error zone that records, and a navigation that records.
struct PageKit {
    PageKit()
        : preferences(dir.filePath(QStringLiteral("preferences.json")))
        , mode(preferences)
        , theme(mode, nullptr, std::chrono::milliseconds(0))
        , zone([this](std::exception_ptr error) { zoneErrors.append(core::ErrorZone::formatUnhandled(error)); })
    {
    }

    std::function<void(const QString &)> navigator()
    {
        return [this](const QString &path) { navigations.append(path); };
    }

    QTemporaryDir dir;
    core::Preferences preferences;
    config::ThemeModeNotifier mode;
    config::ThemeManager theme;
    QStringList zoneErrors;
    core::ErrorZone zone;
    QStringList navigations;
};

template <class W = QWidget> W *child(const QWidget &page, const QString &name)
{
    return page.findChild<W *>(name);
}

/// The shown message under a field, or empty.
inline QString fieldError(const QWidget &page, const QString &field)
{
    auto *label = page.findChild<QLabel *>(field + QStringLiteral(".error"));
    return label && !label->isHidden() ? label->text() : QString();
}

} // namespace quenli::testing
