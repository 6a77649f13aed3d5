// Two clients with the main screen's state open on one channel while the
// gateway is stopped and started again 10 s later (QUENLI_OUTAGE_SECONDS);
// a separate process posts 5 messages a second straight into the database
// from 5 s before the stop to 5 s after the start, and each client tries a
// send every 2 s while the gateway is down. Reports the time from the stop
// to the offline bar and from the start (the gateway answering) to the bar
// gone, per client; whether each then lists every message posted from the
// stop on, once and in order, in one run without a gap up to the last one;
// and what came of the sends tried during the outage.

#include "client_user.h"
#include "core/errors.h"
#include "flows/composer_flow.h"
#include "module/backend_session.h"
#include "shell/connectivity_notifier.h"
#include "supabase/backend_reachability.h"
#include "support/backend_main.h"
#include "support/coro_test.h"

#include "result_line.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include <csignal>

#include <memory>

using namespace quenli;
using namespace quenli::testing;

namespace {

// Unset, non-numeric, zero and negative values all yield the fallback, so callers can count on a
// number above 0: with a fallback of 10, both "0" and "abc" give 10.
int setting(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Both change times are read off the client's own stopwatch, so they compare only with
// clock.elapsed() of the same client; the benchmark therefore keeps separate stop and start marks
// for each.
struct Client : ClientUser {
    explicit Client(const QString &stem)
        : ClientUser(stem)
    {
        connectivity->followBackend(session->client().reachability());
        // A change overwrites the earlier time for its direction, so the fields hold the latest
        // change, or -1 while there has been none.
        QObject::connect(connectivity.get(), &shell::ConnectivityNotifier::onlineChanged, connectivity.get(),
            [this](bool on) { (on ? onlineAt : offlineAt) = clock.elapsed(); });
        clock.start();
    }
    /// The posted messages' numbers in the order the open channel lists them.
    QList<int> listed() const
    {
        // The anchors keep the clients' own "tries" texts out of the list; a message without
        // content is matched as an empty string and drops out too.
        static const QRegularExpression posted(QStringLiteral("^outage (\\d+)$"));
        QList<int> numbers;
        for (const models::Message &message : session->messages().channelMessagesProvider.read().messages) {
            const auto match = posted.match(message.content.value_or(QString()));
            if (match.hasMatch())
                numbers.append(match.captured(1).toInt());
        }
        return numbers;
    }
    QElapsedTimer clock;
    qint64 offlineAt = -1;
    qint64 onlineAt = -1;
    std::shared_ptr<flows::UploadStamps> stamps = std::make_shared<flows::UploadStamps>(context->clock());
    std::shared_ptr<flows::UnconfirmedSends> unconfirmed = std::make_shared<flows::UnconfirmedSends>();
    int attempted = 0;
    int failed = 0;
    QStringList texts;
};

// The text is taken by value because the detached coroutine can still be suspended after the
// caller's temporary string is gone. The client is a plain pointer and has to outlive the
// coroutine.
QCoro::Task<> trySend(Client *client, QString text)
{
    // Counted before the job is prepared, so an attempt that yields no job shows up in attempted
    // but not in failed.
    ++client->attempted;
    client->texts.append(text);
    auto job = flows::prepareChannelSend(*client->session, text, {});
    if (!job)
        co_return;
    try {
        co_await flows::deliverChannelSend(*client->session, client->stamps, client->unconfirmed, *job);
    } catch (...) {
        // Catching everything here turns a failed send into a number in the result instead of an
        // error in the detached task's zone.
        ++client->failed;
    }
}

// Counts the rows returned for the channel, whoever wrote them. The benchmark calls it before the
// stop and again once the restart script has ended.
int storedIn(BackendSession &owner, const QString &channelId)
{
    return int(runTask(owner.client.from(QStringLiteral("messages"))
                           .select(QStringLiteral("id"))
                           .eq(QStringLiteral("channel_id"), channelId)
                           .execute())
                   .size());
}

/// The list holds one run of posted messages, each once and in order, up to
/// the last one posted, reaching back at least to `from`.
bool listsOnceInOrder(const QList<int> &listed, int from, int posted)
{
    // Numbers count from 0, so with 100 posted the last must be 99. With from at 25, a list of 20
    // to 99 passes, while 26 to 99 fails because 25 is missing.
    if (listed.isEmpty() || listed.first() > from || listed.last() != posted - 1)
        return false;
    for (qsizetype i = 1; i < listed.size(); ++i) {
        // A step of exactly one rules out a duplicate (7, 7), a gap (7, 9) and a swap (8, 7) in
        // one test.
        if (listed.at(i) != listed.at(i - 1) + 1)
            return false;
    }
    return true;
}

bool gatewayGone(qint64 pid)
{
    // Signal 0 delivers nothing and only tests whether the pid can be signalled; a process that
    // has exited but is not yet reaped still counts as present.
    return ::kill(pid_t(pid), 0) != 0;
}

void GatewayStoppedAndStarted(benchmark::State &state)
{
    const int outage = setting("QUENLI_OUTAGE_SECONDS", 10);
    const QString scripts
        = QFileInfo(QStringLiteral(QUENLI_DB_POSTER_PATH)).dir().filePath(QStringLiteral("../../scripts/backend"));
    for (auto _ : state) {
        BackendSession owner(QStringLiteral("owner"));
        Client ann(QStringLiteral("ann"));
        Client ben(QStringLiteral("ben"));
        owner.servers->serversProvider.get();
        const QString serverId
            = runTask(owner.servers->serversProvider.get().create(unique(QStringLiteral("Outage")))).id;
        owner.servers->selectedServerIdProvider.set(serverId);
        owner.servers->channelsProvider.get();
        // The sorted list is read right after this; with no channels loaded, the loop would find
        // no text channel and general would stay empty.
        waitUntil([&] { return owner.servers->channelsProvider.get().isLoaded(); });
        QString general;
        for (const models::Channel &channel : owner.servers->sortedChannelsProvider.read()) {
            if (channel.type == models::ChannelType::Text && general.isEmpty())
                general = channel.id;
        }
        const QJsonObject invite { { QStringLiteral("server_id"), serverId },
            { QStringLiteral("created_by"), owner.userId() }, { QStringLiteral("code"), newInviteCode() } };
        runTask(owner.client.from(QStringLiteral("server_invites")).insert(invite).execute());
        for (Client *client : { &ann, &ben }) {
            runTask(client->session->client().rpc(
                QStringLiteral("join_server"), QJsonObject { { QStringLiteral("p_code"), invite.value(u"code") } }));
            client->openFlow();
        }
        if (!waitUntil([&] {
                return ann.joined(QStringLiteral("messages-") + general)
                    && ben.joined(QStringLiteral("messages-") + general);
            })) {
            state.SkipWithError("the clients did not open the channel");
            return;
        }

        QProcess poster;
        // Python's errors go straight to the bench's own error output, while standard output stays
        // captured for the total read from it later.
        poster.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        poster.start(QStringLiteral("python3"),
            { QStringLiteral(QUENLI_DB_POSTER_PATH), backend().dbUrl(), owner.userId(), general,
                QString::number(outage + 10), QStringLiteral("5") });
        QElapsedTimer lead;
        lead.start();
        waitUntil([&] { return lead.elapsed() >= 5000; }, 10000);

        QFile pidFile(backend().dir() + QStringLiteral("/gateway.pid"));
        if (!pidFile.open(QIODevice::ReadOnly)) {
            state.SkipWithError("no gateway pid");
            return;
        }
        const qint64 pid = pidFile.readAll().trimmed().toLongLong();
        // Doubles as the first number each client must list: 25 rows stored before the stop are
        // messages 0 to 24, so the check has to reach back to 25. The clients' own sends start
        // only later.
        const int postedBefore = storedIn(owner, general);
        // The marks are taken before the signal, so an offline change it causes cannot come out
        // earlier than the stop.
        const qint64 stoppedAnn = ann.clock.elapsed();
        const qint64 stoppedBen = ben.clock.elapsed();
        ::kill(pid_t(pid), SIGTERM);
        waitUntil([&] { return gatewayGone(pid); });
        QElapsedTimer down;
        down.start();
        int round = 0;
        waitUntil(
            [&] {
                // Round n falls due at n * 2000 ms after the gateway is gone: with a 10 s outage
                // at 0, 2, 4, 6 and 8 s, which makes five tries per client. The second condition
                // keeps a late poll from sending after the outage.
                if (down.elapsed() >= round * 2000 && down.elapsed() < qint64(outage) * 1000) {
                    ++round;
                    // The sends are detached so that one left waiting for the gateway delays
                    // neither the other client nor the next round.
                    for (Client *client : { &ann, &ben })
                        core::detach(client->context->errorZone(),
                            trySend(client, QStringLiteral("%1 tries %2").arg(client->username).arg(round)));
                }
                return down.elapsed() >= qint64(outage) * 1000;
            },
            outage * 1000 + 5000);
        // The start: the gateway launched again; the script returns once it answers.
        const qint64 startedAnn = ann.clock.elapsed();
        // Like startedAnn, this is taken before the script is launched, so the online times
        // include the gateway's own launch.
        const qint64 startedBen = ben.clock.elapsed();
        QProcess restart;
        restart.start(QStringLiteral("bash"),
            { scripts, QStringLiteral("restart-gateway"), QStringLiteral("--dir"), backend().dir() });
        waitUntil([&] { return restart.state() == QProcess::NotRunning; }, 30000);
        const int postedByStart = storedIn(owner, general);
        // Comparing with the start marks ignores an online change from before the restart, such as
        // one during setup.
        waitUntil([&] { return ann.onlineAt > startedAnn && ben.onlineAt > startedBen; }, 30000);
        waitUntil([&] { return poster.state() == QProcess::NotRunning; }, 30000);
        // Takes what follows the first space as the total. Without a number there it is 0, and
        // then neither list can pass, since its last number would have to be -1.
        const int posted = QString::fromUtf8(poster.readAllStandardOutput()).section(u' ', 1).trimmed().toInt();
        const bool annAll = waitUntil([&] { return listsOnceInOrder(ann.listed(), postedBefore, posted); }, 20000);
        const bool benAll = waitUntil([&] { return listsOnceInOrder(ben.listed(), postedBefore, posted); }, 20000);
        // What the backend stored of the sends tried while it was down.
        int stored = 0;
        const QJsonArray rows = runTask(
            owner.client.from(QStringLiteral("messages")).select().eq(QStringLiteral("channel_id"), general).execute());
        for (const QJsonValue &row : rows) {
            const QString content = row.toObject().value(u"content").toString();
            // Matching is by text, which name and round make distinct within the run; a send
            // stored twice would count twice.
            stored += (ann.texts.contains(content) || ben.texts.contains(content)) ? 1 : 0;
        }

        // A missing time stays recognisable: any negative input becomes -1 s, while 4200 ms
        // becomes 4.2 s.
        const auto seconds = [](qint64 ms) { return ms < 0 ? -1.0 : double(ms) / 1000.0; };
        state.counters["posted"] = posted;
        state.counters["posted_during_outage"] = postedByStart - postedBefore;
        state.counters["ann_offline_after_stop_s"]
            = seconds(ann.offlineAt > stoppedAnn ? ann.offlineAt - stoppedAnn : -1);
        state.counters["ben_offline_after_stop_s"]
            = seconds(ben.offlineAt > stoppedBen ? ben.offlineAt - stoppedBen : -1);
        // No guard is needed as for the offline times: a client that has not come back has an
        // older onlineAt, the difference is negative and -1 is reported.
        state.counters["ann_online_after_start_s"] = seconds(ann.onlineAt - startedAnn);
        state.counters["ben_online_after_start_s"] = seconds(ben.onlineAt - startedBen);
        state.counters["ann_lists_outage_once_in_order"] = annAll ? 1 : 0;
        state.counters["ben_lists_outage_once_in_order"] = benAll ? 1 : 0;
        state.counters["ann_listed"] = double(ann.listed().size());
        state.counters["ben_listed"] = double(ben.listed().size());
        state.counters["sends_attempted"] = ann.attempted + ben.attempted;
        state.counters["sends_failed_with_error"] = ann.failed + ben.failed;
        state.counters["sends_stored"] = stored;
        for (Client *client : { &ann, &ben })
            client->settle();
    }
}

} // namespace

// One fixed iteration, because each pass lasts the whole outage plus lead and catch-up; the
// library would otherwise pick the count itself.
BENCHMARK(GatewayStoppedAndStarted)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char **argv)
{
    // Qt takes its own options out of argv first, and the benchmark library then parses what is
    // left.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    return runWithBackend([] {
        quenli::bench::runBenchmarks();
        benchmark::Shutdown();
        return 0;
    });
}
