/*
 * Signs a new account up on the local backend and builds the provider holders on top of it. The
 * order is fixed: the profile must be loaded and the requests finished before the server, role and
 * permission holders are made, each from the ones before. Teardown goes backwards and lets open
 * requests finish before the client goes.
 */
#include "backend_session.h"

#include "supabase/auth_client.h"
#include "supabase/realtime_client.h"
#include "support/coro_test.h"

#include <QJsonObject>
#include <QTest>
#include <QUuid>

#include <stdexcept>

namespace quenli::testing {

// The client is handed the transport, secrets and clock, so the header has to declare those before
// it.
BackendSession::BackendSession(const QString &stem)
    : client(supabase::ClientOptions { backend().url(), backend().anonKey() }, transport, secrets, clock)
    , zone([this](std::exception_ptr error) { errors.append(error); })
    , m_username(unique(stem))
{
    runTask(client.initialize());
    QJsonObject metadata;
    metadata.insert(QLatin1String("username"), m_username);
    const supabase::SignUpResult result = runTask(client.auth().signUp(
        m_username.toLower() + QStringLiteral("@example.com"), QStringLiteral("correct horse 1"), metadata));
    if (!result.session)
        throw std::runtime_error("the local backend confirms sign-ups at once");
    auth = std::make_unique<providers::AuthProviders>(client, zone);
    // Asking for the value once starts the load that the wait below polls for.
    auth->currentUserProvider.get();
    if (!waitUntil([this] { return auth->currentUserProvider.read() != nullptr; }))
        throw std::runtime_error("the profile of a new account did not load");
    // Both start-up loads of the profile land before the holders are built on it.
    waitUntilQuiet([this] { return transport.inFlight() > 0; });
    servers = std::make_unique<providers::ServerProviders>(client, zone, auth->currentUserProvider);
    roles = std::make_unique<providers::RoleProviders>(client, zone, *servers);
    permissions = std::make_unique<providers::PermissionProviders>(auth->currentUserProvider, *servers, *roles);
}

BackendSession::~BackendSession()
{
    permissions.reset();
    roles.reset();
    servers.reset();
    auth.reset();
    // Loads the holders started on their own still run; a coroutine whose
    // reply is destroyed unanswered would never end.
    waitUntil([this] { return transport.inFlight() == 0; });
    client.realtime().removeAllChannels();
}

QString BackendSession::userId()
{
    // Relies on the constructor, which throws unless a profile has arrived.
    return auth->currentUserProvider.read()->id;
}

} // namespace quenli::testing
