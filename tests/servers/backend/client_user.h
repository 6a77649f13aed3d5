#pragma once

#include "backend_session.h"
#include "flows/dashboard_flow.h"
#include "module/app_context.h"
#include "module/backend_session.h"
#include "shell/connectivity_notifier.h"
#include "support/fake_platform.h"

#include <QTemporaryDir>
#include <QUrl>

#include <exception>
#include <memory>

namespace quenli::testing {

/// A new account signed in through the whole client on the local backend:
/// the module's backend session, and on request the main screen's state.
struct ClientUser {
    /// `url`: where it reaches the backend, when not at the gateway itself
    /// (a relay a test can cut).
    explicit ClientUser(const QString &stem, module::AppContext::Options options = {}, QUrl url = {});
    virtual ~ClientUser();

    QString id() const;
    /// Opens the main screen's state in a visible, focused window.
    flows::DashboardFlow &openFlow();
    bool joined(const QString &channel) const;
    /// Waits until no request awaits its answer and the event loop has gone quiet.
    bool settle() const;

    QTemporaryDir prefsDir;
    FakePlatform fakes;
    QList<std::exception_ptr> errors;
    std::unique_ptr<module::AppContext> context;
    CountingTransport *transport = nullptr;
    module::BackendSession *session = nullptr;
    std::unique_ptr<shell::ConnectivityNotifier> connectivity;
    std::unique_ptr<flows::DashboardFlow> flow;
    QString username;
};

/// A fresh invite code in the stored form: eight letters and digits.
QString newInviteCode();

} // namespace quenli::testing
