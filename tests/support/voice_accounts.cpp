/*
 * Creates accounts, servers, voice channels and friendships in the running test backend and
 * fetches room tokens for them. Each VoiceAccount has its own client: ordinary ones sign up and
 * act as their user, while one shared privileged account with the service key inserts the rows
 * that tie them together. Every request is run to its end by runTask(), so an id can be used as
 * soon as it is returned. Accounts come first, since servers and friendships are built from their
 * user ids.
 */
#include "support/voice_accounts.h"

#include "supabase/auth_client.h"
#include "support/backend_main.h"
#include "support/coro_test.h"

#include "supabase/functions_client.h"

#include <QJsonObject>

#include <stdexcept>

namespace quenli::testing {

namespace {

QJsonObject row(std::initializer_list<QPair<QString, QJsonValue>> pairs)
{
    QJsonObject o;
    for (const auto &pair : pairs)
        o.insert(pair.first, pair.second);
    return o;
}

QString insertReturningId(const QString &table, const QJsonObject &values)
{
    // Selecting after the insert returns the new row, which is how the id made by the database
    // gets back here.
    return runTask(admin().from(table).insert(values).select().single()).value(QLatin1String("id")).toString();
}

} // namespace

VoiceAccount::VoiceAccount(const QString &stem, bool privileged)
    : client(supabase::ClientOptions { backend().url(), privileged ? backend().serviceKey() : backend().anonKey() },
        transport, secrets, clock)
{
    // Set before sign-up, so requests counts the set-up requests below too. It captures this, so
    // the account must stay at its address.
    client.setRequestObserver([this](const supabase::RequestRecord &) { ++requests; });
    // A privileged account has no user behind it: its name, userId and avatarPath stay empty and
    // only the client is of use.
    if (privileged)
        return;
    username = unique(stem).left(24);
    email = username.toLower() + QStringLiteral("@example.test");
    password = QStringLiteral("secret-") + username;
    runTask(client.auth().signUp(email, password, row({ { QStringLiteral("username"), username } })));
    // The queries that follow run as the new user, so sign-up has to yield a session at once.
    if (!client.auth().user())
        throw std::runtime_error("sign-up gave no session");
    // The users row has an id of its own, distinct from the auth id, and other tables refer to
    // that one. Nothing here inserts the row: it must exist once sign-up returns.
    userId = runTask(client.from(QStringLiteral("users"))
                         .select(QStringLiteral("id"))
                         .eq(QStringLiteral("auth_id"), client.auth().user()->id())
                         .single())
                 .value(QLatin1String("id"))
                 .toString();
    // Without a display name the profile shows the user name.
    shownName = username;
    // Only the path is recorded; no picture is uploaded here.
    avatarPath = QStringLiteral("avatars/") + userId + QStringLiteral("/face.png");
    runTask(client.from(QStringLiteral("users"))
                .update(row({ { QStringLiteral("avatar_path"), avatarPath } }))
                .eq(QStringLiteral("id"), userId)
                .execute());
}

supabase::SupabaseClient &admin()
{
    // Built on the first call and shared until the process ends, so the backend must be up by
    // then.
    static VoiceAccount privileged(QString(), true);
    return privileged.client;
}

VoiceServer createVoiceServer(VoiceAccount &owner, const QList<VoiceAccount *> &members)
{
    VoiceServer server;
    server.id = insertReturningId(QStringLiteral("servers"),
        row({ { QStringLiteral("name"), unique(QStringLiteral("Hall")) },
            { QStringLiteral("owner_id"), owner.userId } }));
    QList<VoiceAccount *> everyone = members;
    // The owner needs a membership row as well. Callers leave the owner out of members, or the
    // same pair would be inserted twice.
    everyone.prepend(&owner);
    for (VoiceAccount *member : everyone)
        runTask(admin()
                    .from(QStringLiteral("server_members"))
                    .insert(row(
                        { { QStringLiteral("server_id"), server.id }, { QStringLiteral("user_id"), member->userId } }))
                    .execute());
    const auto voiceChannel = [&](const char *name) {
        return insertReturningId(QStringLiteral("channels"),
            row({ { QStringLiteral("server_id"), server.id }, { QStringLiteral("name"), QString::fromLatin1(name) },
                { QStringLiteral("type"), QStringLiteral("voice") } }));
    };
    server.lounge = voiceChannel("Lounge");
    server.stage = voiceChannel("Stage");
    return server;
}

void befriend(VoiceAccount &a, VoiceAccount &b)
{
    // A single row, already accepted, stands for the friendship; a is recorded as the one who
    // asked.
    runTask(
        admin()
            .from(QStringLiteral("friendships"))
            .insert(row({ { QStringLiteral("requester_id"), a.userId }, { QStringLiteral("addressee_id"), b.userId },
                { QStringLiteral("status"), QStringLiteral("accepted") } }))
            .execute());
}

QString roomToken(VoiceAccount &account, const QString &roomName)
{
    const QJsonObject body = row({ { QStringLiteral("roomName"), roomName },
        { QStringLiteral("userId"), account.userId }, { QStringLiteral("username"), account.shownName },
        { QStringLiteral("displayName"), account.shownName }, { QStringLiteral("avatarPath"), account.avatarPath } });
    // Goes through the account's own client, not admin(), so the function is called as that user.
    const supabase::FunctionResponse reply
        = runTask(account.client.functions().invoke(QStringLiteral("livekit-token"), body));
    // A reply without a token gives an empty string, which the caller has to check.
    return reply.json().toObject().value(QLatin1String("token")).toString();
}

} // namespace quenli::testing
