#pragma once

#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "media/fake/fake_media_engine.h"
#include "media/fake/fake_media_hub.h"
#include "support/session_fixture.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/snack_bar_host.h"

#include <QJsonObject>
#include <QWidget>

#include <memory>

namespace quenli::testing {

/// The stand-in media engine, made before the session that takes it.
struct FakeMedia {
    media::fake::FakeMediaHub hub;
    std::unique_ptr<media::fake::FakeMediaEngine> made = std::make_unique<media::fake::FakeMediaEngine>(hub);
    media::fake::FakeMediaEngine *engine = made.get();
};

/// A window page with its overlay layer and message host over a backend
/// session on a fake transport (every request not scripted answers an empty
/// list) and the stand-in media engine.
struct SettingsFixture : FakeMedia, SessionFixture {
    SettingsFixture();
    ~SettingsFixture() override;

    /// The modal on top, once it bears `name`.
    ui::kit::Modal *waitForModal(const QString &name);
    template <class W = QWidget> W *find(const QString &name) { return page.findChild<W *>(name); }
    /// Clicks the middle of the widget named `name`.
    void click(const QString &name);

    std::unique_ptr<config::ThemeModeNotifier> themeMode;
    std::unique_ptr<config::ThemeManager> theme;
    QWidget page;
    ui::kit::OverlayLayer *layer = nullptr;
    ui::kit::SnackBarHost *snacks = nullptr;
};

/// A "users" row of the fake backend.
QJsonObject profileRow(const QString &id, const QString &name);

} // namespace quenli::testing
