/*
 * Builds the message tests' backend sessions, each with its own transport, secrets and request
 * record, and signs up new users on them. signUp() reads the new user's row through the privileged
 * session, so setPrivileged() must come first.
 */
#include "message_backend.h"

#include "supabase/auth_client.h"

#include <QUuid>

#include <stdexcept>

namespace quenli::testing {

namespace {
BackendSession *g_privileged = nullptr;
}

BackendSession::BackendSession(const QString &key)
    : client(supabase::ClientOptions { backend().url(), key }, transport, secrets, clock)
    , service(client)
{
    // The observer holds this, so a session must stay where it was built; signUp() and main() keep
    // theirs on the heap.
    client.setRequestObserver([this](const supabase::RequestRecord &record) { requests.append(record); });
}

BackendSession &privileged()
{
    return *g_privileged;
}

void setPrivileged(BackendSession *session)
{
    g_privileged = session;
}

BackendUser signUp(const QString &stem)
{
    BackendUser user;
    user.session = std::make_unique<BackendSession>(backend().anonKey());
    const QString name = unique(stem);
    QJsonObject metadata;
    metadata.insert(QLatin1String("username"), name);
    const supabase::SignUpResult result = runTask(user.session->client.auth().signUp(
        name.toLower() + QStringLiteral("@example.com"), QStringLiteral("correct horse 1"), metadata));
    if (!result.session)
        throw std::runtime_error("the local backend confirms sign-ups at once");
    // Sign-up yields the authentication id, so the users row is looked up by auth_id to get its
    // own id.
    const QJsonObject row = runTask(privileged()
                                        .client.from(QStringLiteral("users"))
                                        .select(QStringLiteral("id"))
                                        .eq(QStringLiteral("auth_id"), result.user.id())
                                        .single());
    user.id = row.value(QLatin1String("id")).toString();
    return user;
}

} // namespace quenli::testing
