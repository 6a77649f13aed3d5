/*
 * Owns the service clients and is the common way out for their HTTP requests. sendAuthorized adds
 * the key and the bearer token, then send passes the request to the transport and reports to
 * BackendReachability whether an answer came. The constructor ties the parts together: the
 * real-time connection and reachability inform each other, and changes of the session hand a new
 * token to the real-time client. The service addresses all derive from the base address in the
 * options.
 */
#include "supabase/supabase_client.h"

#include "core/errors.h"
#include "core/logging.h"
#include "core/secret_mask.h"
#include "supabase/auth_client.h"
#include "supabase/backend_reachability.h"
#include "supabase/functions_client.h"
#include "supabase/query_encoding.h"
#include "supabase/realtime_client.h"
#include "supabase/storage_client.h"
#include "supabase/transport.h"

#include <QJsonDocument>
#include <QPointer>

namespace quenli::supabase {

SupabaseClient::SupabaseClient(ClientOptions options, Transport &transport, SecretStore &secrets,
    const core::Clock &clock, core::Timings timings, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_transport(transport)
    , m_clock(clock)
    , m_timings(timings)
{
    // The order counts: the connections below use the raw pointers of the real-time client and of
    // reachability, so both must exist first, and the auth subscription comes last because its
    // callback uses the real-time client.
    m_auth = std::make_unique<AuthClient>(*this, secrets);
    m_storage = std::make_unique<StorageClient>(*this);
    m_functions = std::make_unique<FunctionsClient>(*this);
    m_realtime = std::make_unique<RealtimeClient>(realtimeUrl(), m_options.anonKey, m_timings);
    m_reachability = std::make_unique<BackendReachability>([this] { return probe(); }, m_timings);
    // The receiver given as context ends the connection when it is destroyed, so the lambda does
    // not run after that.
    connect(m_realtime.get(), &RealtimeClient::connectedChanged, m_reachability.get(), [this](bool connected) {
        if (connected)
            m_reachability->answered();
    });
    connect(m_realtime.get(), &RealtimeClient::connectionFailed, m_reachability.get(),
        &BackendReachability::failedWithoutAnswer);
    // Back: the feed need not wait out its back-off.
    connect(m_reachability.get(), &BackendReachability::reachableChanged, m_realtime.get(), [this](bool reachable) {
        if (reachable)
            m_realtime->reconnectNow();
    });
    // Signed in (initial session, sign-in, refresh): the access token; signed
    // out: the anonymous key.
    m_auth->subscribe(m_realtime.get(), [this](AuthEvent, const std::optional<Session> &session) {
        m_realtime->setAccessToken(session ? session->accessToken : m_options.anonKey);
    });
}

void SupabaseClient::setErrorZone(core::ErrorZone &zone)
{
    m_realtime->setErrorZone(&zone);
}

// Defined here because destroying the unique_ptr members needs the complete client types, which
// the headers above provide.
SupabaseClient::~SupabaseClient() = default;

QCoro::Task<bool> SupabaseClient::probe()
{
    // The authentication service's health check: small, needs no session,
    // and any status counts as an answer.
    HttpRequest request;
    request.method = "GET";
    QUrl url = authUrl();
    url.setPath(url.path() + QStringLiteral("/health"));
    request.url = url;
    request.headers.set("apikey", m_options.anonKey.toUtf8());
    request.timeout = m_timings.backendProbeTimeout;
    try {
        // Goes straight to the transport: send would report the outcome to reachability by itself,
        // while here the returned bool carries it. Only a NetworkError means unreachable; other
        // exceptions pass through.
        co_await m_transport.send(std::move(request));
    } catch (const core::NetworkError &) {
        co_return false;
    }
    co_return true;
}

QCoro::Task<> SupabaseClient::initialize()
{
    return m_auth->initialize();
}

PostgrestQuery SupabaseClient::from(const QString &table)
{
    return PostgrestQuery(this, table);
}

QCoro::Task<QJsonValue> SupabaseClient::rpc(QString name, QJsonObject arguments)
{
    HttpRequest request;
    request.method = "POST";
    QUrl url = restUrl();
    url.setPath(url.path() + QStringLiteral("/rpc/") + detail::encodeObjectPath(name));
    request.url = url;
    request.headers.set("Content-Profile", m_options.schema.toUtf8());
    request.headers.set("Content-Type", "application/json");
    request.headers.set("Accept", "application/json");
    request.body = QJsonDocument(arguments).toJson(QJsonDocument::Compact);
    const HttpResponse response = co_await sendAuthorized(std::move(request));
    if (!response.ok())
        throw postgrestErrorFrom(response);
    // An empty or blank reply gives null. It has to be caught before the wrapping below, which
    // would make it an empty array with no first element.
    if (response.body.trimmed().isEmpty())
        co_return QJsonValue(QJsonValue::Null);
    // Wrapping also reads a bare scalar result such as 3 or "text".
    QJsonParseError error {};
    // The reply 3 becomes [3], and the first element is then 3. An object or array is wrapped and
    // taken out in the same way.
    const QJsonDocument document = QJsonDocument::fromJson("[" + response.body + "]", &error);
    if (error.error != QJsonParseError::NoError)
        throw core::PostgrestError(
            QString::fromUtf8(response.body.left(500)), {}, QStringLiteral("unparsable reply"), {}, response.status);
    co_return document.array().first();
}

QUrl SupabaseClient::serviceUrl(QLatin1String path) const
{
    QUrl url = m_options.baseUrl;
    QString base = url.path();
    // Keeps the joined path free of double slashes: a base path of "/x//" becomes "/x", then
    // "/x/rest/v1". A base address without a path works as well.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    // A null string removes the query altogether, so one in the base address does not reach the
    // services.
    url.setQuery(QString());
    return url;
}

QUrl SupabaseClient::restUrl() const
{
    return serviceUrl(QLatin1String("/rest/v1"));
}
QUrl SupabaseClient::authUrl() const
{
    return serviceUrl(QLatin1String("/auth/v1"));
}
QUrl SupabaseClient::storageUrl() const
{
    return serviceUrl(QLatin1String("/storage/v1"));
}
QUrl SupabaseClient::functionsUrl() const
{
    return serviceUrl(QLatin1String("/functions/v1"));
}

QUrl SupabaseClient::realtimeUrl() const
{
    QUrl url = serviceUrl(QLatin1String("/realtime/v1"));
    // Only the scheme changes: a host name may well contain "http".
    const QString scheme = url.scheme().toLower();
    // Every scheme other than https, in whatever case, gives the unencrypted ws.
    url.setScheme(scheme == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    return url;
}

QString SupabaseClient::storageKey() const
{
    const QString host = m_options.baseUrl.host();
    // Only the first label of the host counts: "abc.example" gives "sb-abc-auth-token". Hosts with
    // the same first label share a key.
    return QStringLiteral("sb-") + host.section(QLatin1Char('.'), 0, 0) + QStringLiteral("-auth-token");
}

void SupabaseClient::setRequestObserver(std::function<void(const RequestRecord &)> observer)
{
    m_observer = std::move(observer);
}

QCoro::Task<HttpResponse> SupabaseClient::sendAuthorized(HttpRequest request)
{
    // Waiting for the token may outlast the client. The guard is tested before members are used
    // again, and a destroyed client ends the call with an exception.
    QPointer<SupabaseClient> guard(this);
    request.headers.setDefault("apikey", m_options.anonKey.toUtf8());
    // A request that brings its own Authorization header keeps it, and no token is fetched.
    if (!request.headers.contains("Authorization")) {
        const QString token = co_await m_auth->bearerToken();
        if (!guard)
            throw core::PlainError(QStringLiteral("The backend client is gone"));
        request.headers.set("Authorization", "Bearer " + token.toUtf8());
    }
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> SupabaseClient::send(HttpRequest request)
{
    // Runs before the transport call, because the request is moved away there. The observer
    // therefore also sees requests that fail later, and it gets the full query and body.
    if (m_observer) {
        m_observer(RequestRecord { QString::fromLatin1(request.method), request.url.path(),
            request.url.query(QUrl::FullyEncoded), request.body });
    }
    // The path only: queries carry user text, headers carry credentials.
    qCDebug(core::lcSupabaseRest).noquote()
        << QString::fromLatin1(request.method) + QLatin1Char(' ') + core::maskSecrets(request.url.path());
    QPointer<SupabaseClient> guard(this);
    std::optional<HttpResponse> response;
    try {
        response = co_await m_transport.send(std::move(request));
    } catch (const core::NetworkError &) {
        // The caller still gets the error when the client is gone; just the report to reachability
        // is skipped.
        if (guard)
            m_reachability->failedWithoutAnswer();
        throw;
    }
    // Any HTTP status counts as an answer, a 500 too. Judging the status is left to the callers,
    // as rpc does with ok().
    if (guard)
        m_reachability->answered();
    co_return std::move(*response);
}

} // namespace quenli::supabase
