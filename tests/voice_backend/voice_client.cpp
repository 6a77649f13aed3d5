#include "voice_client.h"

#include "supabase/auth_client.h"
#include "support/backend_main.h"
#include "support/coro_test.h"

#include <QCoreApplication>
#include <QJsonArray>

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
    return runTask(admin().from(table).insert(values).select().single()).value(QLatin1String("id")).toString();
}

} // namespace

VoiceAccount::VoiceAccount(const QString &stem, bool privileged)
    : client(supabase::ClientOptions { backend().url(), privileged ? backend().serviceKey() : backend().anonKey() },
        transport, secrets, clock)
{
    client.setRequestObserver([this](const supabase::RequestRecord &) { ++requests; });
    if (privileged)
        return;
    username = unique(stem).left(24);
    email = username.toLower() + QStringLiteral("@example.test");
    password = QStringLiteral("secret-") + username;
    runTask(client.auth().signUp(email, password, row({ { QStringLiteral("username"), username } })));
    if (!client.auth().user())
        throw std::runtime_error("sign-up gave no session");
    userId = runTask(client.from(QStringLiteral("users"))
                         .select(QStringLiteral("id"))
                         .eq(QStringLiteral("auth_id"), client.auth().user()->id())
                         .single())
                 .value(QLatin1String("id"))
                 .toString();
}

supabase::SupabaseClient &admin()
{
    static VoiceAccount privileged(QString(), true);
    return privileged.client;
}

VoiceClient::VoiceClient(VoiceAccount &who, media::fake::FakeMediaHub &hub)
    : account(who)
    , zone([this](std::exception_ptr error) { errors.append(error); })
    , preferences(dir.filePath(QStringLiteral("preferences.json")))
    , engine(hub)
    , auth(who.client, zone)
    , servers(who.client, zone, auth.currentUserProvider)
    , social(who.client, zone, auth)
    , voice(who.client, zone, auth, servers,
          providers::VoiceProviders::Media { preferences, engine, sounds, callKit,
              QUrl(QStringLiteral("wss://media.test")),
              providers::VoiceTimings { std::chrono::milliseconds(20), std::chrono::milliseconds(10),
                  std::chrono::milliseconds(200), std::chrono::milliseconds(300), std::chrono::milliseconds(300) } })
{
}

VoiceClient::~VoiceClient()
{
    if (voice.voiceServiceProvider.get().channelId())
        runTask(voice.voiceServiceProvider.get().leave());
    // Reloads the last steps started end before the client goes.
    waitUntil([&] { return account.transport.inFlight() == 0; });
    settle();
}

bool VoiceClient::waitForUser()
{
    return waitUntil([&] {
        const auto &user = auth.currentUserProvider.read();
        return user && user->id == account.userId;
    });
}

void VoiceClient::join(const QString &channelId)
{
    runTask(service().join(channelId, account.userId,
        QStringLiteral("avatars/") + account.username + QStringLiteral(".png"),
        account.username + QStringLiteral(" Shown")));
}

void VoiceClient::settle()
{
    // Queued signals and the hub's updates arrive within a few turns.
    waitUntilQuiet();
}

VoiceServer createVoiceServer(VoiceAccount &owner, const QList<VoiceAccount *> &members)
{
    VoiceServer server;
    server.id = insertReturningId(QStringLiteral("servers"),
        row({ { QStringLiteral("name"), unique(QStringLiteral("Hall")) },
            { QStringLiteral("owner_id"), owner.userId } }));
    QList<VoiceAccount *> everyone = members;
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
    runTask(
        admin()
            .from(QStringLiteral("friendships"))
            .insert(row({ { QStringLiteral("requester_id"), a.userId }, { QStringLiteral("addressee_id"), b.userId },
                { QStringLiteral("status"), QStringLiteral("accepted") } }))
            .execute());
}

QStringList rowsIn(const QString &channelId)
{
    const QJsonArray rows = runTask(admin()
                                        .from(QStringLiteral("voice_participants"))
                                        .select()
                                        .eq(QStringLiteral("channel_id"), channelId)
                                        .execute());
    QStringList users;
    for (const QJsonValue &value : rows)
        users.append(value.toObject().value(QLatin1String("user_id")).toString());
    users.sort();
    return users;
}

} // namespace quenli::testing
