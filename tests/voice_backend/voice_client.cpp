/*
 * Builds one user's providers around a fake media engine, runs joins to their end and winds
 * everything down in order. Each provider group is fed from those made before it, and errors that
 * reach the zone gather in `errors` for a test to inspect. The destructor leaves a call that is
 * still on, then waits for open requests and queued events while the members still exist.
 */
#include "voice_client.h"

#include "support/backend_main.h"
#include "support/coro_test.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace quenli::testing {

// `errors` is declared before `zone`, so it is there for as long as the zone's handler may append
// to it.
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
    // A user that is loaded but has another id does not count.
    return waitUntil([&] {
        const auto &user = auth.currentUserProvider.read();
        return user && user->id == account.userId;
    });
}

void VoiceClient::join(const QString &channelId)
{
    runTask(service().join(channelId, account.userId, account.avatarPath, account.shownName));
}

void VoiceClient::settle()
{
    // Queued signals and the hub's updates arrive within a few turns.
    waitUntilQuiet();
}

QStringList rowsIn(const QString &channelId)
{
    // Asks through admin(), so the answer comes from the stored rows and not from a client's
    // presence state.
    const QJsonArray rows = runTask(admin()
                                        .from(QStringLiteral("voice_participants"))
                                        .select()
                                        .eq(QStringLiteral("channel_id"), channelId)
                                        .execute());
    QStringList users;
    for (const QJsonValue &value : rows)
        users.append(value.toObject().value(QLatin1String("user_id")).toString());
    // The query sets no order, so sorting gives callers a fixed one to compare with.
    users.sort();
    return users;
}

} // namespace quenli::testing
