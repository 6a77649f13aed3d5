// Two of our clients in one room of the media server double, each playing
// a tone: how long from the start of a join until each hears the other,
// then the CPU time and memory of both clients over a call of 60 seconds
// (QUENLI_CALL_SECONDS). Both clients share this process, so the figures
// are for the pair. Run through scripts/netns-run.
#include "media_bench.h"
#include "media_double/media_double.h"
#include "process_usage.h"
#include "room_client.h"
#include "support/voice_accounts.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <memory>

using namespace quenli;
using namespace quenli::testing;
using namespace quenli::bench;

namespace {

void BM_MediaCall(benchmark::State &state)
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("QUENLI_CALL_SECONDS", &ok);
    const int callSeconds = ok && seconds > 0 ? seconds : 60;
    const std::unique_ptr<MediaDouble> double_ = startMediaDouble(state);
    if (!double_)
        return;
    VoiceAccount alice(QStringLiteral("alice"));
    VoiceAccount bob(QStringLiteral("bob"));
    for (auto _ : state) {
        const QString room = createVoiceServer(alice, { &bob }).lounge;
        const QString aliceToken = roomToken(alice, room);
        const QString bobToken = roomToken(bob, room);
        RoomClient a(440);
        RoomClient b(660);
        QElapsedTimer clock;
        clock.start();
        const QString aliceError = a.join(double_->url(), aliceToken);
        const double aliceJoined = double(clock.elapsed());
        const QString bobError = b.join(double_->url(), bobToken);
        if (!aliceError.isEmpty() || !bobError.isEmpty()) {
            state.SkipWithError(qPrintable(aliceError + bobError));
            return;
        }
        // Bob's join started when Alice's had finished.
        if (!waitFor([&] { return a.meter.reading().isTone(660) && b.meter.reading().isTone(440); }, 30000)) {
            state.SkipWithError("no audio within 30 s");
            return;
        }
        state.counters["join_ms"] = aliceJoined;
        state.counters["join_to_first_audio_ms"] = double(clock.elapsed()) - aliceJoined;

        const double cpuBefore = cpuMs();
        const long rssBefore = residentKb();
        QElapsedTimer call;
        call.start();
        long rssPeak = rssBefore;
        int checks = 0;
        int dropouts = 0;
        waitFor(
            [&] {
                rssPeak = std::max(rssPeak, residentKb());
                ++checks;
                if (!a.meter.reading().isTone(660) || !b.meter.reading().isTone(440))
                    ++dropouts;
                return call.elapsed() >= callSeconds * 1000;
            },
            callSeconds * 1000 + 5000);
        const double cpu = cpuMs() - cpuBefore;
        state.counters["call_s"] = double(call.elapsed()) / 1000.0;
        state.counters["cpu_percent_pair"] = 100.0 * cpu / double(call.elapsed());
        state.counters["rss_kb"] = double(residentKb());
        state.counters["rss_growth_kb"] = double(rssPeak - rssBefore);
        // Checks every 100 ms of a quarter second of each side's output.
        state.counters["dropout_percent"] = checks ? 100.0 * dropouts / checks : 0;
    }
}

BENCHMARK(BM_MediaCall)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runMediaBenchmarks(argc, argv);
}
