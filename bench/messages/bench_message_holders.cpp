// What an open channel of 10,000 messages costs the message holder: paging
// all of it in (rows decoded from the backend's JSON and put in front), then
// 1,000 messages from the real-time feed appended to the full list.

#include "providers/channel_messages_notifier.h"
#include "services/message_service.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "supabase/transport.h"

#include "result_line.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <malloc.h>

#include <deque>

using namespace quenli;

namespace {

// Builds a made-up channel history as JSON pages and feeds it through a fake transport into a real
// client, service and notifier, so decoding and list handling are timed without a network. Each
// benchmark prepares its pages once, then gives every iteration a fresh Channel, so no run starts
// from a list that another one filled. Set-up, the size check and teardown happen while the timer
// is paused.
constexpr int kMessages = 10'000;
constexpr int kInserts = 1'000;
const QString kChannel = QStringLiteral("8c1f0e52-5a51-4b8e-9a57-1f0c2a6d3e71");

QJsonObject row(int n)
{
    QJsonObject row;
    // The number is padded to 12 digits, so n = 42 ends in 000000000042: ids are unique and sort
    // in the order of n.
    row.insert(QLatin1String("id"), QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
    row.insert(QLatin1String("channel_id"), kChannel);
    row.insert(
        QLatin1String("user_id"), QStringLiteral("5d7c9b1e-0000-4000-8000-%1").arg(n % 12, 12, 10, QLatin1Char('0')));
    row.insert(QLatin1String("content"),
        QStringLiteral("message %1: sounds good, the build is green again, see you all at ten").arg(n));
    row.insert(QLatin1String("attachments"), QJsonValue::Null);
    row.insert(QLatin1String("reply_to"), QJsonValue::Null);
    row.insert(QLatin1String("pinned_at"), QJsonValue::Null);
    row.insert(QLatin1String("pinned_by"), QJsonValue::Null);
    // Each message is 1,000,003 microseconds after the one before, so times rise strictly with n,
    // and their fractions differ too.
    row.insert(QLatin1String("created_at"),
        core::UtcTime::fromMicroseconds(1'767'225'600'000'000 + qint64(n) * 1'000'003).toIso());
    return row;
}

/// The pages of the channel as the backend sends them, newest page first.
std::deque<QByteArray> channelPages()
{
    std::deque<QByteArray> pages;
    // Counts down from message 9,999. The n >= 0 test in the inner loop cuts the last page short
    // if the page size does not divide 10,000.
    for (int newest = kMessages - 1; newest >= 0; newest -= services::kMessagePageSize) {
        QJsonArray rows;
        for (int n = newest; n > newest - services::kMessagePageSize && n >= 0; --n)
            rows.append(row(n));
        pages.push_back(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    }
    return pages;
}

/// Answers every request at once with the next prepared page.
class PageTransport final : public supabase::Transport {
public:
    std::deque<QByteArray> pages;

    // The request is ignored, so pages must be queued in the order the holder asks for them. Past
    // the last one the answer is an empty array, still a valid reply.
    QCoro::Task<supabase::HttpResponse> send(supabase::HttpRequest) override
    {
        supabase::HttpResponse response;
        response.status = 200;
        response.body = pages.empty() ? QByteArray("[]") : pages.front();
        if (!pages.empty())
            pages.pop_front();
        co_return response;
    }
};

struct Channel {
    Channel()
        : client(supabase::ClientOptions { QUrl(QStringLiteral("https://abcd.example.co")), QStringLiteral("anon") },
            transport, secrets, clock)
        , service(client)
        , holder(service)
    {
    }
    // Runs before any member is destroyed, so the holder is disposed of while its service and
    // client still exist.
    ~Channel() { holder.dispose(); }

    void pageEverythingIn()
    {
        detach(holder.load(kChannel));
        // Works only because each load has finished when detach returns; a pending one would leave
        // hasMore unchanged and the loop would issue further requests.
        while (holder.state().hasMore)
            detach(holder.loadMore());
    }

    // The transport answers without waiting, so every task has ended on return.
    static void detach(QCoro::Task<> task) { benchmark::DoNotOptimize(task); }

    // Declaration order matters: the client is built from the three members above it, the service
    // from the client and the holder from the service. Destruction runs the other way.
    PageTransport transport;
    supabase::InMemorySecretStore secrets;
    core::SystemClock clock;
    supabase::SupabaseClient client;
    services::MessageService service;
    providers::ChannelMessagesNotifier holder;
};

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void PageIn10000Messages(benchmark::State &state)
{
    // Kept outside the holder, so that releasing a consumed page does not
    // count against the messages it held.
    const std::deque<QByteArray> pages = channelPages();
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto channel = std::make_unique<Channel>();
        // Copies only the deque and its QByteArray handles; the page bytes stay shared with the
        // outer deque.
        channel->transport.pages = pages;
        const std::size_t before = heapInUse();
        state.ResumeTiming();
        channel->pageEverythingIn();
        state.PauseTiming();
        if (channel->holder.state().messages.size() != kMessages)
            state.SkipWithError("not every message was paged in");
        // Overwritten in each iteration, so the counter reports the last one.
        bytes = heapInUse() - before;
        channel.reset();
        // Handles events still queued after teardown here, outside the timed part, instead of in a
        // later iteration.
        QCoreApplication::processEvents();
        // The timer must be running again when the iteration ends, as the next PauseTiming
        // expects.
        state.ResumeTiming();
    }
    state.counters["heap_bytes_per_message"] = double(bytes) / kMessages;
    // Rate and invert together give seconds per message: an iteration of 20 ms over 10,000
    // messages shows as 2 microseconds.
    state.counters["time_per_message"] = benchmark::Counter(
        double(kMessages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Append1000RealtimeInserts(benchmark::State &state)
{
    const std::deque<QByteArray> pages = channelPages();
    QList<models::Message> inserts;
    // Numbers 10,000 to 10,999 follow the paged-in 0 to 9,999, so every insert has a new id and a
    // later time. They are decoded here to keep JSON work out of the timing.
    for (int n = kMessages; n < kMessages + kInserts; ++n)
        inserts.append(models::Message::fromJson(row(n)));
    for (auto _ : state) {
        state.PauseTiming();
        auto channel = std::make_unique<Channel>();
        channel->transport.pages = pages;
        channel->pageEverythingIn();
        state.ResumeTiming();
        for (const models::Message &message : std::as_const(inserts))
            channel->holder.addMessage(message);
        state.PauseTiming();
        if (channel->holder.state().messages.size() != kMessages + kInserts)
            state.SkipWithError("an insert was lost");
        channel.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["time_per_insert"] = benchmark::Counter(
        double(kInserts), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(PageIn10000Messages)->Unit(benchmark::kMillisecond);
BENCHMARK(Append1000RealtimeInserts)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    quenli::bench::runBenchmarks();
    benchmark::Shutdown();
    return 0;
}
