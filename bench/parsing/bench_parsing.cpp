// What the message row does for every message it lays out: split the content
// into prose and blocks, then parse each prose segment's markup.

#include "utils/content_segments.h"
#include "utils/markup.h"

#include "result_line.h"

#include <benchmark/benchmark.h>

#include <variant>

using namespace quenli;

namespace {

// Times content splitting and markup parsing together on four fixed texts, from a plain sentence
// to a multi-line one with headings and lists. The benchmarks differ only in their text, which
// each passes to parseMessage for the timed loop. Mentions can be looked up among eight made-up
// users, keyed here by username.
QHash<QString, models::User> users()
{
    QHash<QString, models::User> byName;
    for (const char *name : { "ana", "bruno", "chen", "dana", "eli", "fatima", "gus", "hana" }) {
        models::User user;
        user.id = QStringLiteral("id-") + QLatin1String(name);
        user.username = QLatin1String(name);
        user.displayName = user.username.toUpper();
        byName.insert(user.username, user);
    }
    return byName;
}

// The user table is built once before the loop, so its cost is not part of the result.
void parseMessage(benchmark::State &state, const QString &content)
{
    const QHash<QString, models::User> known = users();
    for (auto _ : state) {
        const QList<utils::ContentSegment> segments = utils::parseContentSegments(content);
        qsizetype pieces = 0;
        for (const utils::ContentSegment &segment : segments) {
            // Segments of another kind add nothing to the count; their cost is that of the split
            // alone.
            if (const auto *text = std::get_if<utils::TextSegment>(&segment))
                pieces += utils::parseMarkup(text->text, known, 14).size();
        }
        // Makes the sum count as used, so the compiler cannot drop the parsing that produced it.
        benchmark::DoNotOptimize(pieces);
    }
}

void TypicalMessage(benchmark::State &state)
{
    parseMessage(state,
        QStringLiteral("hey @ana, the **build** is green again, see https://ci.example.com/runs/4812 "
                       "and `ctest -L unit`; ping me if *anything* breaks"));
}

// Has no mention, link or formatting marks, which makes it the baseline for the other texts.
void PlainSentence(benchmark::State &state)
{
    parseMessage(state, QStringLiteral("sounds good, see you all tomorrow at ten"));
}

// Prose stands both before and after the embed block, so the splitter has to find where the block
// starts and where it ends.
void MessageWithEmbed(benchmark::State &state)
{
    parseMessage(state,
        QStringLiteral("Poll started by @bruno\n:::embed\n{\"title\":\"Lunch?\",\"description\":\"Vote "
                       "below\",\"color\":\"#5865F2\",\"fields\":[{\"name\":\"Pizza\",\"value\":\"3\","
                       "\"inline\":true},{\"name\":\"Sushi\",\"value\":\"5\",\"inline\":true}],"
                       "\"footer\":\"ends at noon\"}\n:::\nvote with the buttons"));
}

// Here @chen and @dana are in the user table while @everyone is not, so both outcomes of a lookup
// by name are present.
void LongFormattedMessage(benchmark::State &state)
{
    parseMessage(state,
        QStringLiteral("# Release notes\n- **faster** start-up\n- fixed ~~flaky~~ reconnects\n"
                       "- thanks @chen and @dana\n## Links\nhttps://example.com/notes/0.13\n"
                       "Questions? ask in `#general` or mention @everyone"));
}

} // namespace

BENCHMARK(PlainSentence);
BENCHMARK(TypicalMessage);
BENCHMARK(MessageWithEmbed);
BENCHMARK(LongFormattedMessage);
int main(int argc, char **argv)
{
    // Must come before the run, since it reads the benchmark flags from the command line.
    benchmark::Initialize(&argc, argv);
    quenli::bench::runBenchmarks();
    benchmark::Shutdown();
    return 0;
}
