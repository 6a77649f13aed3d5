#pragma once

#include "client_user.h"
#include "supabase/http.h"

#include <QJsonArray>
#include <QList>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

namespace quenli::config {
class ThemeManager;
class ThemeModeNotifier;
}

namespace quenli::ui::kit {
class AvatarPictures;
class Modal;
class NetworkImageCache;
class OverlayLayer;
class SnackBarHost;
struct PictureSource;
}

namespace quenli::testing {

/// A signed-in user of the whole client with a window page, its overlay
/// layer and message host, where the server settings open; every request
/// the client sends is recorded.
struct SettingsUser : ClientUser {
    explicit SettingsUser(const QString &stem);
    ~SettingsUser() override;

    /// Opens the selected server's settings, as the rail's menu does.
    ui::kit::Modal *openSettings();
    /// The modal named `name`, once it is on top.
    ui::kit::Modal *waitForModal(const QString &name);
    template <class W = QWidget> W *find(const QString &name) { return page.findChild<W *>(name); }
    /// Clicks the widget named `name` on the page.
    void click(const QString &name);
    /// Selects `serverId` and waits until the member rows and roles are in.
    void select(const QString &serverId);
    /// Sent requests to `table` with `method` ("PATCH", ...), their bodies.
    QList<QByteArray> writesTo(const QString &table, const QByteArray &method) const;

    std::unique_ptr<config::ThemeModeNotifier> themeMode;
    std::unique_ptr<config::ThemeManager> theme;
    QTemporaryDir imageDir;
    std::shared_ptr<ui::kit::NetworkImageCache> images;
    std::shared_ptr<const ui::kit::PictureSource> pictures;
    std::shared_ptr<ui::kit::AvatarPictures> avatars;
    QWidget page;
    ui::kit::OverlayLayer *layer = nullptr;
    ui::kit::SnackBarHost *snacks = nullptr;
    QList<supabase::HttpRequest> sent;
};

/// A write that the row rules must refuse, by its name.
struct RefusedWrite {
    const char *name;
    std::function<void()> write;
};

/// Runs each write; the first one that is not refused as the row rules
/// refuse (code "42501", told as "You don't have permission to do that."),
/// described, or empty when all were.
QString firstAccepted(const QList<RefusedWrite> &writes);

/// Rows of `table` where `column` equals `value`, as `client` may see them.
QJsonArray rowsWhere(
    supabase::SupabaseClient &client, const QString &table, const QString &column, const QString &value);

/// Lets `member` join `owner`'s server through a new invite; its member id.
QString joinServer(SettingsUser &owner, SettingsUser &member, const QString &serverId);

/// A server of `owner`'s that `member` joined, with the role order
/// [d, r1, r2, r3] (d the default role) and a role x left out of it, so it
/// ranks above all. The member holds r2, which grants Manage Roles and Kick
/// Members; r1 grants Ban Members, which the member lacks.
struct RankedServer {
    RankedServer(SettingsUser &owner, SettingsUser &member);
    QStringList order(SettingsUser &viewer) const;
    QString serverId;
    QString d, r1, r2, r3, x;
    QString memberId;
};

} // namespace quenli::testing
