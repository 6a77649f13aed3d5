#pragma once

#include "media_double/media_double.h"
#include "support/backend_main.h"

#include "result_line.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QUuid>

#include <memory>

namespace quenli::bench {

/// The media server double with this run's secret; null, and the benchmark
/// marked as skipped, when it cannot start.
inline std::unique_ptr<testing::MediaDouble> startMediaDouble(benchmark::State &state)
{
    auto double_ = std::make_unique<testing::MediaDouble>(
        testing::MediaDouble::Options { QString::fromLatin1(qgetenv("QUENLI_LIVEKIT_API_SECRET")) });
    if (double_->start())
        return double_;
    state.SkipWithError(qPrintable(double_->errorString()));
    return nullptr;
}

/// A media benchmark's main: the benchmarks run beside a local backend,
/// which issues their tokens with a media server secret of this run.
inline int runMediaBenchmarks(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QUENLI_LIVEKIT_API_SECRET", QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    benchmark::Initialize(&argc, argv);
    return testing::runWithBackend([] {
        quenli::bench::runBenchmarks();
        return 0;
    });
}

} // namespace quenli::bench
