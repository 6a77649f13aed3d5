#pragma once

#include "core/clock.h"
#include "flows/dashboard_flow.h"
#include "module/app_context.h"
#include "module/backend_session.h"
#include "shell/connectivity_notifier.h"
#include "supabase/secret_store.h"
#include "support/fake_platform.h"
#include "support/fake_realtime_server.h"
#include "support/fake_transport.h"
#include "support/text.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QTemporaryDir>

#include <exception>
#include <memory>

namespace quenli::testing {

/// Compact JSON text of an object or an array.
QByteArray body(const QJsonValue &value);

/// A "users" row of the fake backend; "me" is the signed-in account "u-1".
QJsonObject userRow(const QString &id, const QString &name);

/// The module's application context and backend session over a fake
/// transport (every request not scripted answers an empty list), a fake
/// real-time server and secrets kept in memory, for tests of screens and
/// their flows.
struct SessionFixture {
    /// `timings` as the test wants them (the real-time back-off is always
    /// short); `media`: the session's media engine, if the test needs one.
    explicit SessionFixture(core::Timings timings, std::unique_ptr<media::MediaEngine> media = nullptr);
    virtual ~SessionFixture();
    SessionFixture(const SessionFixture &) = delete;
    SessionFixture &operator=(const SessionFixture &) = delete;

    /// Restores the stored sign-in of "me" (account "u-1"); `profile` is what
    /// every read of the profile gets. Waits until it has loaded.
    void signIn(const QJsonObject &profile = userRow(s(u"me"), s(u"me")));
    /// Lets detached requests and deferred work run, until the fakes go quiet.
    void settle();
    /// What the main screen and its state are built from.
    flows::DashboardDeps deps();
    /// Lets held and detached requests end before the session goes: their
    /// answers would resume coroutines of a client that no longer exists.
    /// A fixture whose own parts outlive such work calls it first.
    void endDetachedWork();

    QTemporaryDir dir;
    std::shared_ptr<core::ManualClock> clock
        = std::make_shared<core::ManualClock>(core::UtcTime::fromMicroseconds(1767225600LL * 1'000'000));
    FakePlatform fakes;
    FakeRealtimeServer realtime;
    QList<std::exception_ptr> errors;
    std::unique_ptr<module::AppContext> context;
    FakeTransport *transport = nullptr;
    supabase::InMemorySecretStore *secrets = nullptr;
    module::BackendSession *backend = nullptr;
    std::unique_ptr<shell::ConnectivityNotifier> connectivity;
};

} // namespace quenli::testing
