/*
 * Keeps one signed-in session: loads it from the secret store, trades credentials or a refresh
 * token for a new one, renews it before expiry and hands out bearer tokens. New sessions pass
 * through adopt() and endings through dropSession(), which set m_session, request a write and
 * announce an event, in that order. Callers that need a refresh at the same time share one flight,
 * held in m_flight. The client may be destroyed during a co_await, so a QPointer guard is tested
 * before members are used again.
 */
#include "supabase/auth_client.h"

#include "core/logging.h"
#include "core/secret_mask.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"

#include <QCoroSignal>
#include <QCoroTimer>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPointer>

namespace quenli::supabase {

// The outcome of one refresh, shared by everyone waiting for it. Once done is true, either session
// or error is set, and waiters can still read it after m_flight has been cleared.
struct AuthClient::RefreshFlight {
    bool done = false;
    std::optional<Session> session;
    std::exception_ptr error;
};

namespace {

QString firstText(const QJsonObject &body, std::initializer_list<QLatin1String> keys)
{
    for (const QLatin1String key : keys) {
        if (body.value(key).isString() && !body.value(key).toString().isEmpty())
            return body.value(key).toString();
    }
    return {};
}

void logFailure(const QString &what, std::exception_ptr error)
{
    qCWarning(core::lcSupabaseAuth).noquote() << what + core::maskSecrets(core::describeException(error));
}

} // namespace

// A body with error "invalid_grant" and error_description "Bad login" gives the message "Bad
// login" and the code "invalid_grant". An empty body with status 502 gives "HTTP 502" and an empty
// code.
core::AuthError authErrorFrom(const HttpResponse &response)
{
    const QJsonObject body = QJsonDocument::fromJson(response.body).object();
    QString message = firstText(body,
        { QLatin1String("msg"), QLatin1String("message"), QLatin1String("error_description"), QLatin1String("error") });
    // A body that is not a JSON object, such as an HTML error page, yields no message, so its
    // first 300 bytes stand in.
    if (message.isEmpty())
        message = response.body.isEmpty() ? QStringLiteral("HTTP %1").arg(response.status)
                                          : QString::fromUtf8(response.body.left(300));
    QString code = body.value(QLatin1String("code")).isString() ? body.value(QLatin1String("code")).toString()
                                                                : body.value(QLatin1String("error_code")).toString();
    if (code.isEmpty() && body.value(QLatin1String("error")).isString())
        code = body.value(QLatin1String("error")).toString();
    return core::AuthError(message, response.status, code);
}

// Rethrows to sort by type, so the pointer must not be null. Network errors and transient auth
// errors may pass on a later try; other types count as final.
bool isRetryableAuthFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const core::NetworkError &) {
        return true;
    } catch (const core::AuthError &e) {
        return e.isTransient();
    } catch (...) {
        return false;
    }
}

AuthClient::AuthClient(SupabaseClient &client, SecretStore &secrets)
    : m_client(client)
    , m_secrets(secrets)
    , m_zone([](std::exception_ptr error) { logFailure(QStringLiteral("Background session upkeep failed: "), error); })
{
    m_ticker.setInterval(client.timings().authRefreshTick);
    connect(&m_ticker, &QTimer::timeout, this, &AuthClient::onTick);
}

AuthClient::~AuthClient() = default;

std::optional<AuthUser> AuthClient::user() const
{
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

QMetaObject::Connection AuthClient::subscribe(QObject *context, Listener listener)
{
    // A late subscriber gets the last announcement replayed at once, with the session as it was
    // then; before the first announcement there is nothing to replay.
    if (m_lastEvent)
        listener(*m_lastEvent, m_lastEventSession);
    return connect(this, &AuthClient::stateChanged, context, std::move(listener));
}

void AuthClient::announce(AuthEvent event)
{
    m_lastEvent = event;
    m_lastEventSession = m_session;
    emit stateChanged(event, m_session);
}

bool AuthClient::expired(const Session &session) const
{
    return session.expiresWithin(m_client.clock().now(), std::chrono::milliseconds(0));
}

QCoro::Task<> AuthClient::initialize()
{
    if (m_initialized)
        co_return;
    // Set before the first co_await, so a second call made while the store is being read returns
    // instead of loading twice.
    m_initialized = true;
    QPointer<AuthClient> guard(this);
    const QString key = m_client.storageKey();
    std::optional<QString> stored;
    try {
        stored = co_await m_secrets.read(key);
    } catch (...) {
        logFailure(QStringLiteral("Could not read the stored session: "), std::current_exception());
    }
    if (!guard)
        co_return;
    if (stored) {
        m_session = Session::fromStored(QJsonDocument::fromJson(stored->toUtf8()).object());
        if (!m_session) {
            qCInfo(core::lcSupabaseAuth) << "Discarding an unusable stored session";
            persist();
        }
    }
    // Announced with or without a session and before any refresh, so listeners may first see a
    // session whose access token has expired.
    announce(AuthEvent::InitialSession);
    m_ticker.start();
    core::detach(m_zone, backgroundRefresh());
}

void AuthClient::onTick()
{
    // With authRefreshAhead at 90 seconds, a session with 60 seconds left is renewed and one with
    // 120 is left alone. A set m_flight means a refresh is already under way.
    if (m_session && !m_flight && m_session->expiresWithin(m_client.clock().now(), m_client.timings().authRefreshAhead))
        core::detach(m_zone, backgroundRefresh());
}

QCoro::Task<> AuthClient::backgroundRefresh()
{
    if (!m_session || !m_session->expiresWithin(m_client.clock().now(), m_client.timings().authRefreshAhead))
        co_return;
    try {
        co_await sharedRefresh();
    } catch (...) {
        // Already logged by the refresh; the ticker tries again.
    }
}

QCoro::Task<HttpResponse> AuthClient::request(QByteArray method, QString pathAndQuery, QJsonObject body, QString bearer)
{
    HttpRequest request;
    request.method = std::move(method);
    const QString anonKey = m_client.options().anonKey;
    QUrl url = m_client.authUrl();
    // setPath() would encode the question mark, so "/logout?scope=local" is split into "/logout"
    // and "scope=local". Without a query indexOf() gives -1, and left(-1) returns the whole
    // string.
    const qsizetype queryAt = pathAndQuery.indexOf(QLatin1Char('?'));
    url.setPath(url.path() + pathAndQuery.left(queryAt));
    if (queryAt >= 0)
        url.setQuery(pathAndQuery.mid(queryAt + 1), QUrl::StrictMode);
    request.url = url;
    request.headers.set("apikey", anonKey.toUtf8());
    request.headers.set("Authorization", "Bearer " + (bearer.isEmpty() ? anonKey : bearer).toUtf8());
    request.headers.set("X-Supabase-Api-Version", "2024-01-01");
    if (request.method != "GET") {
        request.headers.set("Content-Type", "application/json;charset=UTF-8");
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    HttpResponse response = co_await m_client.send(std::move(request));
    if (!response.ok())
        throw authErrorFrom(response);
    co_return response;
}

QCoro::Task<Session> AuthClient::tokenGrant(QString grantType, QJsonObject body)
{
    // Taken before the wait: the clock outlives this client, `this` may not.
    const core::Clock &clock = m_client.clock();
    const HttpResponse response
        = co_await request("POST", QString(QLatin1String("/token?grant_type=")) + grantType, std::move(body));
    const std::optional<Session> session
        = Session::fromTokenResponse(QJsonDocument::fromJson(response.body).object(), clock.now());
    // An ok status can still come with a body that holds no session; the error then carries that
    // status, for example 200.
    if (!session)
        throw core::AuthError(QStringLiteral("The authentication service answered without a session"), response.status,
            QStringLiteral("invalid_session"));
    co_return *session;
}

QCoro::Task<Session> AuthClient::signInWithPassword(QString email, QString password)
{
    QPointer<AuthClient> guard(this);
    QJsonObject body;
    body.insert(QLatin1String("email"), email);
    body.insert(QLatin1String("password"), password);
    const Session session = co_await tokenGrant(QString(QLatin1String("password")), std::move(body));
    // If the client is gone, the caller still gets the session, but nothing is stored or
    // announced.
    if (guard) {
        qCInfo(core::lcSupabaseAuth) << "Signed in";
        adopt(session, AuthEvent::SignedIn);
    }
    co_return session;
}

QCoro::Task<SignUpResult> AuthClient::signUp(QString email, QString password, QJsonObject metadata)
{
    QPointer<AuthClient> guard(this);
    QJsonObject body;
    body.insert(QLatin1String("email"), email);
    body.insert(QLatin1String("password"), password);
    body.insert(QLatin1String("data"), metadata);
    const core::Clock &clock = m_client.clock();
    const HttpResponse response = co_await request("POST", QString(QLatin1String("/signup")), std::move(body));
    const QJsonObject answer = QJsonDocument::fromJson(response.body).object();
    SignUpResult result;
    result.session = Session::fromTokenResponse(answer, clock.now());
    // Without a session the service answers with the bare user.
    result.user.json = result.session ? result.session->user.json : answer;
    if (guard && result.session) {
        qCInfo(core::lcSupabaseAuth) << "Signed up and signed in";
        adopt(*result.session, AuthEvent::SignedIn);
    }
    co_return result;
}

QCoro::Task<Session> AuthClient::setSession(QString refreshToken)
{
    QPointer<AuthClient> guard(this);
    QJsonObject body;
    body.insert(QLatin1String("refresh_token"), refreshToken);
    // The token is spent on a refresh grant, so a rejected one throws here and leaves the current
    // session in place.
    const Session session = co_await tokenGrant(QString(QLatin1String("refresh_token")), std::move(body));
    if (guard) {
        qCInfo(core::lcSupabaseAuth) << "Session set from a refresh token";
        adopt(session, AuthEvent::TokenRefreshed);
    }
    co_return session;
}

QCoro::Task<AuthUser> AuthClient::updateUser(QJsonObject attributes)
{
    QPointer<AuthClient> guard(this);
    if (!m_session)
        throw core::AuthError(QStringLiteral("Auth session missing!"), 400, QStringLiteral("session_missing"));
    const QString token = co_await bearerToken();
    if (!guard)
        throw core::AuthError(QStringLiteral("Auth session missing!"), 400, QStringLiteral("session_missing"));
    const HttpResponse response = co_await request("PUT", QString(QLatin1String("/user")), attributes, token);
    AuthUser user;
    user.json = QJsonDocument::fromJson(response.body).object();
    // The session may have ended while the request ran; the new user is then returned but not
    // stored.
    if (guard && m_session) {
        m_session->user = user;
        qCInfo(core::lcSupabaseAuth) << "User updated";
        persist();
        announce(AuthEvent::UserUpdated);
    }
    co_return user;
}

QCoro::Task<> AuthClient::signOut()
{
    QPointer<AuthClient> guard(this);
    if (m_session) {
        const QString token = m_session->accessToken;
        try {
            co_await request("POST", QString(QLatin1String("/logout?scope=local")), QJsonObject(), token);
        } catch (...) {
            // An expired token or no network: this session ends here anyway.
            logFailure(QStringLiteral("The server was not told of the sign-out: "), std::current_exception());
        }
    }
    if (!guard)
        co_return;
    qCInfo(core::lcSupabaseAuth) << "Signed out";
    // Reached without a session too, so SignedOut is announced even when nobody was signed in.
    dropSession();
}

// Tests the password by signing in with it: a wrong one makes tokenGrant() throw. The trial
// session is not adopted, so m_session and the listeners stay as they are, and it is logged out
// with its own token.
QCoro::Task<> AuthClient::verifyPassword(QString password)
{
    if (!m_session)
        throw core::AuthError(QStringLiteral("Auth session missing!"), 400, QStringLiteral("session_missing"));
    QJsonObject body;
    body.insert(QLatin1String("email"), m_session->user.email());
    body.insert(QLatin1String("password"), password);
    const Session trial = co_await tokenGrant(QString(QLatin1String("password")), std::move(body));
    try {
        co_await request("POST", QString(QLatin1String("/logout?scope=local")), QJsonObject(), trial.accessToken);
    } catch (...) {
        // It expires by itself; the check has been made.
        logFailure(QStringLiteral("The password check's session was not ended: "), std::current_exception());
    }
}

// Joins the refresh under way or starts one, then waits for that flight, so callers arriving
// together cause a single token request. The local shared_ptr is needed because runRefresh()
// clears m_flight when it finishes.
QCoro::Task<Session> AuthClient::sharedRefresh()
{
    QPointer<AuthClient> guard(this);
    std::shared_ptr<RefreshFlight> flight = m_flight;
    if (!flight) {
        if (!m_session)
            throw core::AuthError(QStringLiteral("Auth session missing!"), 400, QStringLiteral("session_missing"));
        flight = std::make_shared<RefreshFlight>();
        // Set before runRefresh() starts: that may finish without suspending and clear m_flight,
        // which a later assignment would undo.
        m_flight = flight;
        core::detach(m_zone, runRefresh(flight, m_session->refreshToken));
    }
    // A loop, because refreshSettled names no flight and an earlier one's signal may wake this
    // caller too soon. A flight that finished at once skips the wait, since its signal has already
    // passed.
    while (!flight->done) {
        co_await qCoro(this, &AuthClient::refreshSettled);
        if (!guard)
            throw core::AuthError(QStringLiteral("Auth session missing!"), 400, QStringLiteral("session_missing"));
    }
    if (flight->error)
        std::rethrow_exception(flight->error);
    // Copies: QCoro moves from a co_returned non-const lvalue, and other
    // callers share this flight.
    co_return Session(*flight->session);
}

QCoro::Task<> AuthClient::runRefresh(std::shared_ptr<RefreshFlight> flight, QString refreshToken)
{
    QPointer<AuthClient> guard(this);
    try {
        QJsonObject body;
        body.insert(QLatin1String("refresh_token"), refreshToken);
        flight->session = co_await tokenGrant(QString(QLatin1String("refresh_token")), std::move(body));
    } catch (...) {
        flight->error = std::current_exception();
    }
    flight->done = true;
    if (!guard)
        co_return;
    // Cleared before adopt() announces, so a listener that needs a refresh starts a new one rather
    // than joining this finished flight.
    if (m_flight == flight)
        m_flight.reset();
    // A sign-out or a new sign-in during the wait changes the refresh token, and this result must
    // not then overwrite that newer state.
    const bool stillCurrent = m_session && m_session->refreshToken == refreshToken;
    // A transient failure keeps the session. A final refusal signs out only once the access token
    // has expired, so one with five minutes left goes on serving.
    if (flight->session) {
        if (stillCurrent) {
            qCInfo(core::lcSupabaseAuth) << "Session refreshed";
            adopt(*flight->session, AuthEvent::TokenRefreshed);
        }
    } else if (isRetryableAuthFailure(flight->error)) {
        logFailure(QStringLiteral("Session refresh failed, keeping the session: "), flight->error);
    } else if (stillCurrent && expired(*m_session)) {
        logFailure(QStringLiteral("Session refresh refused, signing out: "), flight->error);
        dropSession();
    } else {
        logFailure(QStringLiteral("Session refresh refused while the token is still valid: "), flight->error);
    }
    // Emitted last, so waiters resume with m_session already updated or dropped.
    emit refreshSettled();
}

// Returns the anon key when signed out and the current token when it outlasts the expiry margin;
// otherwise it waits for a refresh, retrying transient failures while the time budget lasts.
QCoro::Task<QString> AuthClient::bearerToken()
{
    if (!m_session)
        co_return m_client.options().anonKey;
    if (!m_session->expiresWithin(m_client.clock().now(), m_client.timings().authExpiryMargin))
        co_return QString(m_session->accessToken); // a copy: co_return would move a member away
    QPointer<AuthClient> guard(this);
    const std::chrono::milliseconds backoff = m_client.timings().authRetryBackoff;
    const std::chrono::milliseconds budget = m_client.timings().requestTimeout;
    constexpr int kRetries = 3;
    // The request waiting for this token has a deadline too: retries end
    // when the next would start past it, not after a fixed count alone.
    QElapsedTimer waited;
    waited.start();
    for (int attempt = 0;; ++attempt) {
        // Carried out of the catch block because C++ allows no co_await inside a handler.
        std::exception_ptr failure;
        try {
            const Session fresh = co_await sharedRefresh();
            co_return fresh.accessToken;
        } catch (...) {
            failure = std::current_exception();
        }
        // A token that has not expired yet still serves this request.
        if (guard && m_session && !expired(*m_session))
            co_return QString(m_session->accessToken);
        // The pause doubles: a backoff of 200 ms gives 200, 400 and 800 ms. With a budget of 1000
        // ms and 700 ms gone, the second pause would end at 1100 ms, so the failure is thrown now.
        const bool pastBudget = std::chrono::milliseconds(waited.elapsed()) + backoff * (1 << attempt) > budget;
        if (!guard || !m_session || attempt == kRetries || pastBudget || !isRetryableAuthFailure(failure))
            std::rethrow_exception(failure);
        co_await QCoro::sleepFor(backoff * (1 << attempt));
        if (!guard)
            std::rethrow_exception(failure);
    }
}

void AuthClient::adopt(const Session &session, AuthEvent event)
{
    m_session = session;
    persist();
    announce(event);
}

void AuthClient::dropSession()
{
    // Emptied first: persistLoop() removes the stored entry when it finds no session, and the
    // event then carries none.
    m_session.reset();
    persist();
    announce(AuthEvent::SignedOut);
}

void AuthClient::persist()
{
    // One write at a time, always of the latest state, so a slow store never
    // lets an older session overwrite a newer one.
    m_persistPending = true;
    if (!m_persisting)
        core::detach(m_zone, persistLoop());
}

QCoro::Task<> AuthClient::persistLoop()
{
    QPointer<AuthClient> guard(this);
    m_persisting = true;
    while (guard && m_persistPending) {
        // Cleared before the write, so a persist() made meanwhile sets it again and causes another
        // pass. If sessions B and C arrive while A is being written, the next pass writes only C.
        m_persistPending = false;
        const QString key = m_client.storageKey();
        try {
            if (m_session)
                co_await m_secrets.write(
                    key, QString::fromUtf8(QJsonDocument(m_session->toJson()).toJson(QJsonDocument::Compact)));
            else
                co_await m_secrets.remove(key);
        } catch (...) {
            // A failed write is logged and not repeated until the next persist(); the session in
            // memory stays as it is.
            logFailure(QStringLiteral("Could not store the session: "), std::current_exception());
        }
    }
    if (guard)
        m_persisting = false;
}

} // namespace quenli::supabase
