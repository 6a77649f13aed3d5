/*
 * Signs up accounts on the backend and fills it with servers and channels for the social tests.
 * Each account works through a client and session of its own, while admin() shares one client that
 * holds the service key. Every request is run to its end by runTask, so a later step can use the
 * id an earlier one returned.
 */
#include "social_fixture.h"

#include "supabase/auth_client.h"

#include <stdexcept>

namespace quenli::testing {

BackendClient::BackendClient(bool privileged)
    : client(supabase::ClientOptions { backend().url(), privileged ? backend().serviceKey() : backend().anonKey() },
        transport, secrets, clock)
{
    // The observer keeps this object's address, so the object must not move while its client
    // lives.
    client.setRequestObserver([this](const supabase::RequestRecord &) { ++requests; });
}

// The name is cut to 24 characters first; the address and the password are then built from the cut
// name.
Account::Account(const QString &stem)
    : username(unique(stem).left(24))
{
    email = username.toLower() + QStringLiteral("@example.test");
    password = QStringLiteral("secret-") + username;
    QJsonObject metadata;
    metadata.insert(QStringLiteral("username"), username);
    runTask(client.auth().signUp(email, password, metadata));
    // Sign-up can succeed without opening a session, and the query below dereferences the user.
    if (!client.auth().user())
        throw std::runtime_error("sign-up gave no session");
    // The auth id is not users.id: the row is found through auth_id, and single() accepts exactly
    // one.
    const QJsonObject row = runTask(client.from(QStringLiteral("users"))
                                        .select(QStringLiteral("id"))
                                        .eq(QStringLiteral("auth_id"), client.auth().user()->id())
                                        .single());
    userId = idOf(row);
}

void Account::signInOn(supabase::SupabaseClient &other) const
{
    runTask(other.auth().signInWithPassword(email, password));
}

supabase::SupabaseClient &admin()
{
    // Built on the first call, then shared by all callers until the program ends.
    static BackendClient privileged(true);
    return privileged.client;
}

QJsonObject object(std::initializer_list<QPair<QString, QJsonValue>> pairs)
{
    QJsonObject o;
    for (const auto &pair : pairs)
        o.insert(pair.first, pair.second);
    return o;
}

QString idOf(const QJsonObject &row)
{
    return row.value(QLatin1String("id")).toString();
}

QString createServer(Account &owner, const QString &name)
{
    const QString serverId = idOf(
        runTask(owner.client.from(QStringLiteral("servers"))
                    .insert(object({ { QStringLiteral("name"), name }, { QStringLiteral("owner_id"), owner.userId } }))
                    .select()
                    .single()));
    // The servers row names the owner but adds no membership here, so that row is written
    // separately.
    runTask(
        owner.client.from(QStringLiteral("server_members"))
            .insert(object({ { QStringLiteral("server_id"), serverId }, { QStringLiteral("user_id"), owner.userId } }))
            .execute());
    return serverId;
}

QString createChannel(Account &owner, const QString &serverId, const QString &name)
{
    return idOf(runTask(owner.client.from(QStringLiteral("channels"))
                            .insert(object({ { QStringLiteral("server_id"), serverId },
                                { QStringLiteral("name"), name }, { QStringLiteral("type"), QStringLiteral("text") } }))
                            .select()
                            .single()));
}

} // namespace quenli::testing
