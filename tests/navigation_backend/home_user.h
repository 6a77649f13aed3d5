#pragma once

#include "client_user.h"
#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "ui/dashboard/server_actions.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/snack_bar_host.h"

#include <QStringList>
#include <QWidget>

#include <memory>

namespace quenli::testing {

/// A user of the whole client whose home panels stand on a page of their
/// own, with the overlay layer their dialogs open on and a snack bar host.
struct HomeUser : ClientUser {
    explicit HomeUser(const QString &stem);
    ~HomeUser() override;

    ui::dashboard::ServerActionDeps deps();
    /// Builds the per-user holders anew, as an authentication event does,
    /// so they load what the database holds now; waits for the friendships.
    void reload();
    QString snack() const { return snacks->currentText(); }

    std::unique_ptr<config::ThemeModeNotifier> themeMode;
    std::unique_ptr<config::ThemeManager> theme;
    QWidget page;
    ui::kit::OverlayLayer *layer = nullptr;
    ui::kit::SnackBarHost *snacks = nullptr;
};

/// Runs `statement` as the database's superuser; the rows' first column.
QStringList sql(const QString &statement);
/// A friendship row as the superuser writes it.
void link(const QString &requesterId, const QString &addresseeId, const QString &status);
/// A direct message sent at `at` (an ISO time).
void directMessage(const QString &senderId, const QString &recipientId, const QString &at);

} // namespace quenli::testing
