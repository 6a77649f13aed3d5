#pragma once

#include "core/error_zone.h"
#include "core/errors.h"
#include "supabase/http.h"
#include "supabase/session.h"

#include <QCoroTask>

#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace quenli::supabase {

class SecretStore;
class SupabaseClient;

struct SignUpResult {
    /// None when the service asks for an e-mail confirmation first.
    std::optional<Session> session;
    AuthUser user;
};

/// Sign-in, sign-up, the current session and its upkeep.
///
/// The session is persisted through the SecretStore under the client's
/// storage key after every change. Network failures and 5xx answers never
/// remove it; only a refusal of an already expired session's refresh token,
/// or sign-out, does. Failures are core::AuthError (with status and code) or
/// core::NetworkError.
class AuthClient : public QObject {
    Q_OBJECT

public:
    using Listener = std::function<void(AuthEvent, const std::optional<Session> &)>;

    AuthClient(SupabaseClient &client, SecretStore &secrets);
    ~AuthClient() override;

    /// Restores the stored session and announces INITIAL_SESSION; then starts
    /// the refresh ticker and, in the background, the recovery of an expired
    /// session. Only the first call does anything.
    [[nodiscard]] QCoro::Task<> initialize();

    const std::optional<Session> &session() const { return m_session; }
    std::optional<AuthUser> user() const;

    /// Password grant; announces SIGNED_IN.
    [[nodiscard]] QCoro::Task<Session> signInWithPassword(QString email, QString password);
    /// Creates an account with user metadata; announces SIGNED_IN when the
    /// service answers with a session.
    [[nodiscard]] QCoro::Task<SignUpResult> signUp(QString email, QString password, QJsonObject metadata = {});
    /// Replaces the session by the one a refresh grant of `refreshToken`
    /// gives; announces TOKEN_REFRESHED.
    [[nodiscard]] QCoro::Task<Session> setSession(QString refreshToken);
    /// Changes the signed-in user ({"password": ...}, {"data": {...}}, ...);
    /// announces USER_UPDATED.
    [[nodiscard]] QCoro::Task<AuthUser> updateUser(QJsonObject attributes);
    /// Signs out this session. Local state is cleared and SIGNED_OUT
    /// announced even when the server cannot be told.
    [[nodiscard]] QCoro::Task<> signOut();
    /// Proves that `password` is the signed-in user's: a password grant for
    /// their e-mail whose session is ended at once, leaving the stored
    /// session as it is. A wrong one fails with "invalid_credentials".
    [[nodiscard]] QCoro::Task<> verifyPassword(QString password);

    /// The bearer token of a request: the session's access token, refreshed
    /// first when it is about to expire, or the anonymous key when signed out.
    /// A transient refresh failure of an expired session is retried with
    /// backoff before the request fails.
    [[nodiscard]] QCoro::Task<QString> bearerToken();

    /// Calls `listener` now with the latest event (if any) and then with every
    /// change, for as long as `context` lives.
    QMetaObject::Connection subscribe(QObject *context, Listener listener);
    std::optional<AuthEvent> lastEvent() const { return m_lastEvent; }

signals:
    void stateChanged(quenli::supabase::AuthEvent event, const std::optional<quenli::supabase::Session> &session);
    void refreshSettled();

private:
    struct RefreshFlight;

    [[nodiscard]] QCoro::Task<HttpResponse> request(
        QByteArray method, QString pathAndQuery, QJsonObject body, QString bearer = {});
    [[nodiscard]] QCoro::Task<Session> tokenGrant(QString grantType, QJsonObject body);
    [[nodiscard]] QCoro::Task<Session> sharedRefresh();
    [[nodiscard]] QCoro::Task<> runRefresh(std::shared_ptr<RefreshFlight> flight, QString refreshToken);
    [[nodiscard]] QCoro::Task<> backgroundRefresh();
    [[nodiscard]] QCoro::Task<> persistLoop();
    void onTick();
    void adopt(const Session &session, AuthEvent event);
    void dropSession();
    void announce(AuthEvent event);
    void persist();
    bool expired(const Session &session) const;

    SupabaseClient &m_client;
    SecretStore &m_secrets;
    core::ErrorZone m_zone;
    QTimer m_ticker;
    std::optional<Session> m_session;
    std::optional<AuthEvent> m_lastEvent;
    std::optional<Session> m_lastEventSession;
    std::shared_ptr<RefreshFlight> m_flight;
    bool m_initialized = false;
    bool m_persisting = false;
    bool m_persistPending = false;
};

/// The authentication error of a non-2xx answer.
core::AuthError authErrorFrom(const HttpResponse &response);
/// True for failures worth retrying that must not end a session: no answer,
/// a 429 or a 5xx answer.
bool isRetryableAuthFailure(std::exception_ptr error);

} // namespace quenli::supabase
