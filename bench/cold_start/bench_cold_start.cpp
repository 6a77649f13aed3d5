// Starts quenli_app again and again with a stored sign-in of a demo user
// against a local backend with the demo data, and measures the time from the
// process start to the dashboard's first drawn frame (the module logs it),
// the CPU the process spent until then and its resident memory at that frame
// and once the lists have loaded. Each start alternates with one of a bare
// Qt Widgets window (bare_window.cpp), measured the same way, so that the
// ratio between the two holds on a loaded machine as well.
//
// The app runs on the display of $DISPLAY when there is one, else offscreen.
// Each iteration is one cold start of each. QUENLI_COLD_START_APP starts
// another build's quenli_app instead (side by side with this one's figures);
// QUENLI_COLD_START_PRELOAD is the app's LD_PRELOAD (a heap profiler's, say).
// With QUENLI_COLD_START_SCREENSHOT set to a file name (and a display), the
// first start's loaded dashboard is captured there for review.

#include "core/clock.h"
#include "core/preferences.h"
#include "services/auth_service.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "supabase/transport.h"
#include "support/coro_test.h"
#include "support/local_backend.h"

#include "result_line.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

using namespace quenli;

namespace {

const QByteArray kAppFirstFrame = "Dashboard first frame drawn";
const QByteArray kBareFirstFrame = "Bare window first frame drawn";
constexpr int kStartTimeoutMs = 20'000;
/// How long the dashboard gets to load its lists before the second reading.
constexpr int kLoadedAfterMs = 2'000;

/// The resident set of a process, in MiB, from /proc.
std::optional<double> residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2)
                return parts.at(1).toDouble() / 1024.0;
        }
    }
    return std::nullopt;
}

/// The CPU time all threads of a process have run, in ms (schedstat counts
/// nanoseconds; /proc's stat only scheduler ticks).
double cpuMs(qint64 pid)
{
    double ns = 0;
    QDirIterator tasks(QStringLiteral("/proc/%1/task").arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        QFile schedstat(tasks.next() + QStringLiteral("/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly))
            ns += schedstat.readAll().split(' ').value(0).toDouble();
    }
    return ns / 1e6;
}

/// Signs the demo user in once, so that the session lands where the app's
/// credential fallback keeps it: its preferences file.
bool storeSignIn(const testing::LocalBackend &backend, const QString &preferencesPath, QString *error)
{
    QDir().mkpath(QFileInfo(preferencesPath).absolutePath());
    core::Preferences preferences(preferencesPath);
    supabase::PreferencesSecretStore secrets(preferences);
    supabase::NetworkTransport transport;
    core::SystemClock clock;
    supabase::SupabaseClient client(
        supabase::ClientOptions { backend.url(), backend.anonKey() }, transport, secrets, clock);
    services::AuthService auth(client);
    try {
        testing::runTask(client.initialize());
        testing::runTask(auth.signIn(QStringLiteral("alice"), QStringLiteral("quenli-demo")));
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

struct Start {
    double firstFrameMs = 0;
    double cpuMs = 0;
    double rssFirstFrame = 0;
    double rssLoaded = 0;
};

struct Program {
    QString path;
    QByteArray firstFrameLine;
    /// Also reads the memory once the lists have loaded.
    bool settles = false;
};

std::optional<Start> coldStart(
    const Program &program, const QProcessEnvironment &environment, const QString &screenshot, QString *error)
{
    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProgram(program.path);
    QByteArray output;
    QEventLoop loop;
    QElapsedTimer clock;
    std::optional<double> firstFrame;
    Start start;
    QObject::connect(&app, &QProcess::readyReadStandardOutput, &loop, [&] {
        output += app.readAllStandardOutput();
        if (!firstFrame && output.contains(program.firstFrameLine)) {
            firstFrame = double(clock.nsecsElapsed()) / 1e6;
            start.cpuMs = cpuMs(app.processId());
            start.rssFirstFrame = residentMiB(app.processId()).value_or(0);
            loop.quit();
        }
    });
    QObject::connect(&app, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kStartTimeoutMs, &loop, &QEventLoop::quit);
    clock.start();
    app.start();
    loop.exec();
    if (!firstFrame) {
        *error = program.path + QStringLiteral(": no first frame; output:\n") + QString::fromUtf8(output.right(3000));
        app.kill();
        app.waitForFinished();
        return std::nullopt;
    }
    start.firstFrameMs = *firstFrame;
    if (program.settles) {
        QEventLoop settle;
        QTimer::singleShot(kLoadedAfterMs, &settle, &QEventLoop::quit);
        settle.exec();
        start.rssLoaded = residentMiB(app.processId()).value_or(0);
    }
    if (!screenshot.isEmpty())
        QProcess::execute(QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"), screenshot });
    app.terminate();
    if (!app.waitForFinished(3000)) {
        app.kill();
        app.waitForFinished();
    }
    return start;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void coldStartToDashboard(benchmark::State &state)
{
    testing::LocalBackend backend(testing::LocalBackend::Options { .demo = true });
    if (!backend.isRunning()) {
        state.SkipWithError(qPrintable(backend.errorString()));
        return;
    }
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString dataHome = home.filePath(QStringLiteral("data"));
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // No session bus: the credential store falls back to the preferences file.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    environment.insert(QStringLiteral("QUENLI_BACKEND_URL"), backend.url().toString());
    environment.insert(QStringLiteral("QUENLI_ANON_KEY"), backend.anonKey());
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The first frame is read from the log: whatever else the rules silence,
    // that line stays (a later rule wins).
    const QString rules = environment.value(QStringLiteral("QT_LOGGING_RULES"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
        rules + (rules.isEmpty() ? QString() : QStringLiteral(";")) + QStringLiteral("quenli.ui.dashboard.info=true"));
    QProcessEnvironment appEnvironment = environment;
    if (const QString preload = qEnvironmentVariable("QUENLI_COLD_START_PRELOAD"); !preload.isEmpty())
        appEnvironment.insert(QStringLiteral("LD_PRELOAD"), preload);

    // The app keeps its preferences in its data folder, named after the executable.
    QString error;
    if (!storeSignIn(backend, dataHome + QStringLiteral("/quenli_app/preferences.json"), &error)) {
        state.SkipWithError(qPrintable(QStringLiteral("sign-in failed: ") + error));
        return;
    }

    const QString appPath = qEnvironmentVariable("QUENLI_COLD_START_APP", QStringLiteral(QUENLI_APP_PATH));
    const Program app { appPath, kAppFirstFrame, true };
    const Program bare { QStringLiteral(QUENLI_BARE_WINDOW_PATH), kBareFirstFrame, false };
    std::vector<double> appMs, appCpu, bareMs, bareCpu;
    double rssFirst = 0;
    double rssLoaded = 0;
    double rssBare = 0;
    QString screenshot = qEnvironmentVariable("QUENLI_COLD_START_SCREENSHOT");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        screenshot.clear();
    for (auto _ : state) {
        const std::optional<Start> yardstick = coldStart(bare, environment, QString(), &error);
        const std::optional<Start> start
            = yardstick ? coldStart(app, appEnvironment, std::exchange(screenshot, QString()), &error) : std::nullopt;
        if (!start) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        state.SetIterationTime(start->firstFrameMs / 1000.0);
        appMs.push_back(start->firstFrameMs);
        appCpu.push_back(start->cpuMs);
        bareMs.push_back(yardstick->firstFrameMs);
        bareCpu.push_back(yardstick->cpuMs);
        rssFirst += start->rssFirstFrame;
        rssLoaded += start->rssLoaded;
        rssBare += yardstick->rssFirstFrame;
    }
    const double runs = double(std::max<std::size_t>(appMs.size(), 1));
    state.counters["first_frame_median_ms"] = median(appMs);
    state.counters["first_frame_worst_ms"] = appMs.empty() ? 0 : *std::max_element(appMs.begin(), appMs.end());
    state.counters["bare_first_frame_median_ms"] = median(bareMs);
    state.counters["ratio_to_bare"] = median(appMs) / std::max(median(bareMs), 1e-3);
    state.counters["cpu_median_ms"] = median(appCpu);
    state.counters["bare_cpu_median_ms"] = median(bareCpu);
    state.counters["cpu_ratio_to_bare"] = median(appCpu) / std::max(median(bareCpu), 1e-3);
    state.counters["rss_first_frame_MiB"] = rssFirst / runs;
    state.counters["rss_loaded_MiB"] = rssLoaded / runs;
    state.counters["bare_rss_MiB"] = rssBare / runs;
}

} // namespace

BENCHMARK(coldStartToDashboard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    quenli::bench::runBenchmarks();
    benchmark::Shutdown();
    return 0;
}
