// The open channel while another user posts into it: 2,000 messages at 20 a
// second (QUENLI_LIVE_MESSAGES and QUENLI_LIVE_RATE change both) from a
// separate process, through the local backend's REST and real-time feed into
// the client's holders, list model and painted view. Reports how late each
// message is drawn, the client's CPU time per message and its memory growth,
// over the whole run and per message once the first quarter has filled the
// caches.

#include "client_user.h"
#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "process_usage.h"
#include "support/backend_main.h"
#include "support/coro_test.h"
#include "ui/messages/conversation_adapters.h"
#include "ui/messages/conversation_view.h"
#include "ui/messages/message_list_model.h"
#include "ui/messages/message_list_view.h"

#include "result_line.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

using namespace quenli;
using namespace quenli::testing;
using ui::messages::MessageListModel;

namespace {

// The result is always positive as long as the fallback is, which matters below: the rate is a
// divisor in the time limit and the count in the per-message figures.
int setting(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// User plus system time of all threads in this process. The Python poster is a process of its own
// and not included, but the poster's session here is.
double cpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Joins the two parts of a timeval: 1 s and 500,000 µs become 1000 + 500 = 1500 ms.
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

std::size_t heapInUse()
{
    // Bytes in allocated blocks, not what malloc holds on to after a free, so the figure can fall
    // as well as rise.
    return mallinfo2().uordblks;
}

long residentKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // This is the peak so far, in KiB on Linux, and it never falls: growth reads 0 if setup had
    // already reached a higher peak than the run.
    return usage.ru_maxrss;
}

/// The viewer: the whole client with the channel's conversation on screen.
struct Viewer : ClientUser {
    Viewer()
        : ClientUser(QStringLiteral("viewer"))
        , preferences(prefsDir.filePath(QStringLiteral("theme.json")))
        , mode(preferences)
        , theme(mode, nullptr, std::chrono::milliseconds(0))
    {
    }

    // Has to follow the join, since openFlow and the conversation work on the servers this user
    // belongs to.
    void open()
    {
        openFlow();
        ui::panels::PanelDeps deps { session->auth(), session->presence(), session->servers(), session->permissions(),
            session->messages(), session->social(), session->roles(), theme, context->errorZone() };
        view.reset(ui::messages::makeChannelConversation(deps));
        view->resize(900, 800);
        // The view must be shown: messages count as drawn only on a paint event of its viewport.
        view->show();
    }

    // Declaration order matters: mode is built from preferences and theme from mode, and the view,
    // which is handed the theme, comes last so that it is destroyed first.
    core::Preferences preferences;
    config::ThemeModeNotifier mode;
    config::ThemeManager theme;
    std::unique_ptr<ui::messages::ConversationView> view;
};

qint64 nowNs()
{
    // Wall-clock time, because it is compared with stamps written by another process. It moves in
    // steps of 1 ms despite the unit, so shorter differences are not resolved.
    return QDateTime::currentMSecsSinceEpoch() * 1'000'000;
}

/// Notes when each posted message reaches the list model and when it is first drawn.
class DrawWatch : public QObject {
public:
    DrawWatch(MessageListModel &model, QWidget *viewport)
        : m_model(model)
    {
        viewport->installEventFilter(this);
        // Text and time are stored at once instead of the row number, which later insertions could
        // shift before the frame is drawn.
        connect(&model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
            for (int row = first; row <= last; ++row)
                m_waiting.append({ m_model.index(row).data().toString(), nowNs() });
        });
    }

    // The three lists grow together, so the same index means the same message until a copy is
    // sorted.
    QList<double> latenciesMs;
    /// Of each latency, the part until the list had taken the row, and the part after.
    QList<double> toModelMs;
    QList<double> toScreenMs;
    int drawn = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Paints with nothing waiting are ignored. If several paints queue a call before the first
        // one runs, that one empties the list and the rest find nothing to note.
        if (event->type() == QEvent::Paint && !m_waiting.isEmpty()) {
            // After the frame: the event filter runs before the paint itself.
            QMetaObject::invokeMethod(
                this, [this] { noteDrawn(); }, Qt::QueuedConnection);
        }
        // The base class lets the event through, so the viewport still paints.
        return QObject::eventFilter(watched, event);
    }

private:
    void noteDrawn()
    {
        // Expects a colon, a number, the send time in nanoseconds and a space. Rows without this
        // pattern are dropped uncounted.
        static const QRegularExpression stamp(QStringLiteral(": (\\d+) (\\d+) "));
        const qint64 now = nowNs();
        for (const Waiting &waiting : std::as_const(m_waiting)) {
            const auto match = stamp.match(waiting.text);
            if (!match.hasMatch())
                continue;
            // For a message sent at 1000 ms, inserted at 1012 and noted at 1030, the total is 30
            // ms: 12 to the model and 18 to the screen.
            const qint64 sent = match.captured(2).toLongLong();
            latenciesMs.append(double(now - sent) / 1e6);
            toModelMs.append(double(waiting.insertedNs - sent) / 1e6);
            toScreenMs.append(double(now - waiting.insertedNs) / 1e6);
            ++drawn;
        }
        m_waiting.clear();
    }

    struct Waiting {
        QString text;
        qint64 insertedNs = 0;
    };
    // Held by reference, so the model must outlive the watch; the benchmark declares the viewer
    // first, which destroys it last.
    MessageListModel &m_model;
    QList<Waiting> m_waiting;
};

// The list must be sorted ascending. The index is rounded down and capped at the last entry: with
// 10 values, 0.99 gives 9.9 and so index 9, and a share of 1 gives 9 as well. An empty list gives
// 0.
double at(const QList<double> &sorted, double share)
{
    return sorted.isEmpty() ? 0 : sorted.at(std::min<qsizetype>(sorted.size() - 1, qsizetype(share * sorted.size())));
}

void PostingIntoTheOpenChannel(benchmark::State &state)
{
    const int count = setting("QUENLI_LIVE_MESSAGES", 2000);
    const int rate = setting("QUENLI_LIVE_RATE", 20);
    for (auto _ : state) {
        BackendSession poster(QStringLiteral("poster"));
        Viewer viewer;
        poster.servers->serversProvider.get();
        const QString serverId
            = runTask(poster.servers->serversProvider.get().create(unique(QStringLiteral("Busy")))).id;
        poster.servers->selectedServerIdProvider.set(serverId);
        poster.servers->channelsProvider.get();
        waitUntil([&] { return poster.servers->channelsProvider.get().isLoaded(); });
        QString general;
        for (const models::Channel &channel : poster.servers->sortedChannelsProvider.read()) {
            if (channel.type == models::ChannelType::Text && general.isEmpty())
                general = channel.id;
        }
        const QJsonObject invite { { QStringLiteral("server_id"), serverId },
            { QStringLiteral("created_by"), poster.userId() }, { QStringLiteral("code"), newInviteCode() } };
        runTask(poster.client.from(QStringLiteral("server_invites")).insert(invite).execute());
        runTask(viewer.session->client().rpc(
            QStringLiteral("join_server"), QJsonObject { { QStringLiteral("p_code"), invite.value(u"code") } }));
        viewer.open();
        // Joining the topic is not enough: if another channel were selected, the posts would not
        // appear in the view and the run would wait until its time limit.
        if (!waitUntil([&] {
                return viewer.session->servers().selectedChannelIdProvider.read() == general
                    && viewer.joined(QStringLiteral("messages-") + general);
            })) {
            state.SkipWithError("the viewer did not open the channel");
            return;
        }
        MessageListModel &model = *viewer.view->model();
        // Created only once the channel is open, and before the poster starts, so that no posted
        // message is missed.
        DrawWatch watch(model, viewer.view->list()->viewport());
        // Free memory goes back to the system before the baselines are read, as it does again
        // before the final heap reading.
        malloc_trim(0);
        const std::size_t heapBefore = heapInUse();
        const long residentBefore = residentKb();
        const double cpuBefore = cpuMs();

        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("python3"),
            { QStringLiteral(QUENLI_POSTER_PATH), backend().url().toString(), backend().anonKey(),
                poster.username().toLower() + QStringLiteral("@example.com"), QStringLiteral("correct horse 1"),
                poster.userId(), general, QString::number(count), QString::number(rate) });
        // What each message adds once the caches have filled: the heap past the first quarter.
        std::optional<std::size_t> heapAtQuarter;
        int drawnAtQuarter = 0;
        const bool done = waitUntil(
            [&] {
                // Sampled once, at the first poll with a quarter drawn: 500 of 2000. One frame can
                // carry the count past that mark, so the actual number is kept for the division
                // later.
                if (!heapAtQuarter && watch.drawn >= count / 4) {
                    heapAtQuarter = heapInUse();
                    drawnAtQuarter = watch.drawn;
                }
                // The process must have ended as well, because its exit code is checked
                // afterwards.
                return watch.drawn >= count && process.state() == QProcess::NotRunning;
            },
            count * 1000 / rate + 60'000);
        // Read before the trim, so that its cost is not charged to the messages.
        const double cpu = cpuMs() - cpuBefore;
        malloc_trim(0);
        // Converted before subtracting: the sizes are unsigned, and a heap that shrank would wrap
        // around to a huge number.
        const double heapGrowth = double(heapInUse()) - double(heapBefore);
        const long residentGrowth = residentKb() - residentBefore;
        if (!done || process.exitCode() != 0) {
            state.SkipWithError("not every message was drawn");
            return;
        }
        QList<double> sorted = watch.latenciesMs;
        std::sort(sorted.begin(), sorted.end());
        const auto late = std::count_if(sorted.cbegin(), sorted.cend(), [](double ms) { return ms > 50; });
        state.counters["messages"] = count;
        state.counters["drawn_median_ms"] = at(sorted, 0.5);
        state.counters["drawn_p99_ms"] = at(sorted, 0.99);
        state.counters["drawn_worst_ms"] = sorted.isEmpty() ? 0 : sorted.last();
        state.counters["later_than_50ms"] = double(late);
        // Where the time went: the backend, the feed and the list's layout until
        // the list has the row, then the wait for the frame and its paint.
        QList<double> toModel = watch.toModelMs;
        // Each list is sorted on its own, so the two 99th percentiles can belong to different
        // messages and need not add up to the overall one.
        QList<double> toScreen = watch.toScreenMs;
        std::sort(toModel.begin(), toModel.end());
        std::sort(toScreen.begin(), toScreen.end());
        state.counters["to_model_p99_ms"] = at(toModel, 0.99);
        state.counters["to_screen_median_ms"] = at(toScreen, 0.5);
        state.counters["to_screen_p99_ms"] = at(toScreen, 0.99);
        state.counters["cpu_ms_per_message"] = cpu / count;
        state.counters["heap_bytes_per_message"] = heapGrowth / count;
        // Spreads the growth since the sample over the messages drawn after it, 1500 in a default
        // run. If none came later, the counter is left out instead of dividing by zero.
        if (heapAtQuarter && watch.drawn > drawnAtQuarter)
            state.counters["heap_bytes_per_later_message"]
                = (double(heapInUse()) - double(*heapAtQuarter)) / double(watch.drawn - drawnAtQuarter);
        state.counters["peak_resident_kb_growth"] = double(residentGrowth);
        // The whole process: the viewer's client, and the poster's session and the bench's own.
        state.counters["resident_MiB_end"] = double(bench::residentKb()) / 1024;
    }
}

} // namespace

// A single iteration already averages over the whole stream of messages, and a repeat would start
// with caches and a memory peak left by the first.
BENCHMARK(PostingIntoTheOpenChannel)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The benchmarks run inside the callback because they use backend(), and its return value
    // serves as the exit code.
    return runWithBackend([] {
        quenli::bench::runBenchmarks();
        benchmark::Shutdown();
        return 0;
    });
}
