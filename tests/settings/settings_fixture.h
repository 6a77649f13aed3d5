#pragma once

#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "media/fake/fake_media_engine.h"
#include "media/fake/fake_media_hub.h"
#include "module/app_context.h"
#include "module/backend_session.h"
#include "supabase/secret_store.h"
#include "support/fake_platform.h"
#include "support/fake_realtime_server.h"
#include "support/fake_transport.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/snack_bar_host.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace quenli::testing {

inline QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

/// A window page with its overlay layer and message host over a backend
/// session on a fake transport (every request not scripted answers an empty
/// list) and the stand-in media engine.
struct SettingsFixture {
    SettingsFixture();
    ~SettingsFixture();

    /// Restores the stored sign-in of "me" (users.id "me"); the profile loads.
    void signIn(const QJsonObject &profile);
    /// The modal on top, once it bears `name`.
    ui::kit::Modal *waitForModal(const QString &name);
    template <class W = QWidget> W *find(const QString &name) { return page.findChild<W *>(name); }
    /// Clicks the middle of the widget named `name`.
    void click(const QString &name);
    /// Lets queued refreshes and detached work run, until the fakes go quiet.
    void settle();

    QTemporaryDir dir;
    std::shared_ptr<core::ManualClock> clock
        = std::make_shared<core::ManualClock>(core::UtcTime::fromMicroseconds(1767225600LL * 1'000'000));
    FakePlatform fakes;
    FakeRealtimeServer realtime;
    media::fake::FakeMediaHub hub;
    media::fake::FakeMediaEngine *engine = nullptr;
    QList<std::exception_ptr> errors;
    std::unique_ptr<module::AppContext> context;
    FakeTransport *transport = nullptr;
    supabase::InMemorySecretStore *secrets = nullptr;
    module::BackendSession *backend = nullptr;
    std::unique_ptr<config::ThemeModeNotifier> themeMode;
    std::unique_ptr<config::ThemeManager> theme;
    QWidget page;
    ui::kit::OverlayLayer *layer = nullptr;
    ui::kit::SnackBarHost *snacks = nullptr;
};

/// A "users" row of the fake backend.
QJsonObject profileRow(const QString &id, const QString &name);

} // namespace quenli::testing
