// Starts quenli_app again and again with a stored sign-in of a demo user
// against a local backend with the demo data, and measures the time from the
// process start to the dashboard's first drawn frame (the module logs it) and
// the process's resident memory at that frame and once the lists have loaded.
//
// The app runs on the display of $DISPLAY when there is one, else offscreen.
// Each iteration is one cold start. With QUENLI_COLD_START_SCREENSHOT set to
// a file name (and a display), the first start's loaded dashboard is captured
// there for review.

#include "core/clock.h"
#include "core/preferences.h"
#include "services/auth_service.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "supabase/transport.h"
#include "support/coro_test.h"
#include "support/local_backend.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>
#include <utility>

using namespace quenli;

namespace {

const QByteArray kFirstFrameLine = "Dashboard first frame drawn";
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
    double rssFirstFrame = 0;
    double rssLoaded = 0;
};

std::optional<Start> coldStart(const QProcessEnvironment &environment, const QString &screenshot, QString *error)
{
    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProgram(QStringLiteral(QUENLI_APP_PATH));
    QByteArray output;
    QEventLoop loop;
    QElapsedTimer clock;
    std::optional<double> firstFrame;
    QObject::connect(&app, &QProcess::readyReadStandardOutput, &loop, [&] {
        output += app.readAllStandardOutput();
        if (!firstFrame && output.contains(kFirstFrameLine)) {
            firstFrame = double(clock.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    });
    QObject::connect(&app, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kStartTimeoutMs, &loop, &QEventLoop::quit);
    clock.start();
    app.start();
    loop.exec();
    if (!firstFrame) {
        *error = QStringLiteral("no first frame; output:\n") + QString::fromUtf8(output.right(3000));
        app.kill();
        app.waitForFinished();
        return std::nullopt;
    }
    Start start;
    start.firstFrameMs = *firstFrame;
    start.rssFirstFrame = residentMiB(app.processId()).value_or(0);
    QEventLoop settle;
    QTimer::singleShot(kLoadedAfterMs, &settle, &QEventLoop::quit);
    settle.exec();
    start.rssLoaded = residentMiB(app.processId()).value_or(0);
    if (!screenshot.isEmpty())
        QProcess::execute(QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"), screenshot });
    app.terminate();
    if (!app.waitForFinished(3000)) {
        app.kill();
        app.waitForFinished();
    }
    return start;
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

    // The app keeps its preferences in its data folder, named after the executable.
    QString error;
    if (!storeSignIn(backend, dataHome + QStringLiteral("/quenli_app/preferences.json"), &error)) {
        state.SkipWithError(qPrintable(QStringLiteral("sign-in failed: ") + error));
        return;
    }

    double rssFirst = 0;
    double rssLoaded = 0;
    double worstMs = 0;
    int runs = 0;
    QString screenshot = qEnvironmentVariable("QUENLI_COLD_START_SCREENSHOT");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        screenshot.clear();
    for (auto _ : state) {
        const std::optional<Start> start = coldStart(environment, std::exchange(screenshot, QString()), &error);
        if (!start) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        state.SetIterationTime(start->firstFrameMs / 1000.0);
        rssFirst += start->rssFirstFrame;
        rssLoaded += start->rssLoaded;
        worstMs = std::max(worstMs, start->firstFrameMs);
        ++runs;
    }
    state.counters["first_frame_worst_ms"] = worstMs;
    state.counters["rss_first_frame_MiB"] = rssFirst / std::max(runs, 1);
    state.counters["rss_loaded_MiB"] = rssLoaded / std::max(runs, 1);
}

} // namespace

BENCHMARK(coldStartToDashboard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
