#pragma once

#include "core/clock.h"
#include "core/error_zone.h"
#include "supabase/http.h"
#include "supabase/postgrest_query.h"

#include <QCoroTask>

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

namespace quenli::supabase {

class AuthClient;
class BackendReachability;
class FunctionsClient;
class RealtimeClient;
class SecretStore;
class StorageClient;
class Transport;

/// The build settings the client starts from.
struct ClientOptions {
    /// Origin of the backend: scheme and host (and port), no path.
    QUrl baseUrl;
    /// The backend's public anonymous key.
    QString anonKey;
    /// Database schema of REST requests.
    QString schema = QStringLiteral("public");
};

/// The one backend client of the process: REST tables and procedures,
/// authentication, the real-time feed, storage and functions.
///
/// Every REST, storage and functions request carries "apikey" (the anonymous
/// key) and "Authorization" ("Bearer " + the session's access token, or the
/// anonymous key when signed out) unless the caller set them; a session about
/// to expire is refreshed first. The real-time connection's token follows the
/// session: its access token while signed in, the anonymous key otherwise.
class SupabaseClient : public QObject {
    Q_OBJECT

public:
    SupabaseClient(ClientOptions options, Transport &transport, SecretStore &secrets, const core::Clock &clock,
        core::Timings timings = {}, QObject *parent = nullptr);
    ~SupabaseClient() override;

    /// Restores the stored session: when it completes the client holds it (or
    /// none) and INITIAL_SESSION has been announced; recovery of an expired
    /// session then runs in the background. A second call does nothing.
    [[nodiscard]] QCoro::Task<> initialize();

    /// A query on `table` (then select/insert/update/upsert/remove and filters).
    PostgrestQuery from(const QString &table);
    /// Calls a remote procedure with named arguments; its JSON result (null
    /// for a procedure that returns nothing).
    [[nodiscard]] QCoro::Task<QJsonValue> rpc(QString name, QJsonObject arguments = {});

    AuthClient &auth() { return *m_auth; }
    StorageClient &storage() { return *m_storage; }
    FunctionsClient &functions() { return *m_functions; }
    RealtimeClient &realtime() { return *m_realtime; }
    /// Whether the backend answers, from every request and the real-time
    /// socket; when it answers again the socket reconnects at once.
    BackendReachability &reachability() { return *m_reachability; }

    /// Where failures nobody awaits end up (refused real-time token updates,
    /// exceptions of real-time callbacks). Must outlive the client.
    void setErrorZone(core::ErrorZone &zone);

    const ClientOptions &options() const { return m_options; }
    const core::Clock &clock() const { return m_clock; }
    const core::Timings &timings() const { return m_timings; }

    QUrl restUrl() const;
    QUrl authUrl() const;
    QUrl storageUrl() const;
    QUrl functionsUrl() const;
    /// The real-time feed: the REST origin with only its scheme turned into
    /// "ws" or "wss".
    QUrl realtimeUrl() const;
    /// Where the session is kept: "sb-" + first host label + "-auth-token".
    QString storageKey() const;

    /// Sees every request before it is sent (tests).
    void setRequestObserver(std::function<void(const RequestRecord &)> observer);

    /// Sends with the "apikey" and "Authorization" headers added as above.
    [[nodiscard]] QCoro::Task<HttpResponse> sendAuthorized(HttpRequest request);
    /// Sends as given (observer and log included); what comes back, or
    /// does not, tells reachability().
    [[nodiscard]] QCoro::Task<HttpResponse> send(HttpRequest request);

private:
    QUrl serviceUrl(QLatin1String path) const;
    [[nodiscard]] QCoro::Task<bool> probe();

    ClientOptions m_options;
    Transport &m_transport;
    const core::Clock &m_clock;
    core::Timings m_timings;
    std::function<void(const RequestRecord &)> m_observer;
    std::unique_ptr<AuthClient> m_auth;
    std::unique_ptr<StorageClient> m_storage;
    std::unique_ptr<FunctionsClient> m_functions;
    std::unique_ptr<RealtimeClient> m_realtime;
    std::unique_ptr<BackendReachability> m_reachability;
};

} // namespace quenli::supabase
