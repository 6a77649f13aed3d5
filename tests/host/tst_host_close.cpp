// The real window and the real module runtime in this process, with recording
// fakes for the other plug-ins: how closing ends (or does not end) the run.
#include "tst_host_close.h"

#include "host_window.h"
#include "module/module_runtime.h"
#include "shell/desktop_integration.h"
#include "support/coro_test.h"
#include "support/fake_platform.h"

#include "core/preferences.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Exit code of the test's own fallback; it must differ from 0, the code of a real quit.
constexpr int kStillRunning = 42;

struct HostedModule {
    explicit HostedModule(const std::optional<QString> &closeAction)
    {
        const QString prefsPath = dir.filePath(QStringLiteral("preferences.json"));
        // Written before the module starts on the same path. Without a value the key stays absent
        // from the file.
        if (closeAction)
            quenli::core::Preferences(prefsPath).setString(QStringLiteral("quenli-close-action"), *closeAction);
        fakes.services.window = &window;
        context.services = &fakes.services;
        quenli::module::ModuleRuntime::Options options;
        options.context.preferencesPath = prefsPath;
        options.context.timings.themeAnimation = {};
        quenli::module::runModule(&context, std::move(options));
    }
    ~HostedModule()
    {
        // Runs while the window, the fakes and the folder still exist, as members are destroyed
        // after this body.
        if (context.shutdown)
            context.shutdown();
    }

    /// Runs the application's loop: `action` first, then, unless the action
    /// ended the loop, an exit with kStillRunning.
    int run(std::function<void()> action)
    {
        // Queued ahead of exec(), because exit() does nothing until a loop runs. The fallback is
        // queued only once the action has returned, so an exit asked for by the action comes
        // first.
        QTimer::singleShot(0, [action] {
            action();
            QTimer::singleShot(0, [] { QCoreApplication::exit(kStillRunning); });
        });
        return QCoreApplication::exec();
    }

    // Members go in reverse order: the context first, the folder with the preferences file last.
    QTemporaryDir dir;
    quenli::testing::FakePlatform fakes;
    quenli::host::HostWindow window;
    quenli::platform::HostContext context;
};

} // namespace

void TestHostClose::closeFollowsTheStoredAction_data()
{
    QTest::addColumn<std::optional<QString>>("action");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("visibleAfter");
    // Each row ends hidden, so the exit code is what tells hiding (42) from quitting (0).
    QTest::newRow("no stored choice hides") << std::optional<QString>() << kStillRunning << false;
    QTest::newRow("minimize hides") << std::optional<QString>(QStringLiteral("minimize")) << kStillRunning << false;
    QTest::newRow("quit ends with 0") << std::optional<QString>(QStringLiteral("quit")) << 0 << false;
}

void TestHostClose::closeFollowsTheStoredAction()
{
    QFETCH(std::optional<QString>, action);
    QFETCH(int, exitCode);
    QFETCH(bool, visibleAfter);
    HostedModule hosted(action);
    // The window has to be up first, or finding it hidden at the end would prove nothing.
    QVERIFY(quenli::testing::waitUntil([&] { return hosted.window.isVisible(); }));
    QCOMPARE(hosted.window.windowTitle(), QStringLiteral("Quenli"));

    QCOMPARE(hosted.run([&] { hosted.window.close(); }), exitCode);
    QCOMPARE(hosted.window.isVisible(), visibleAfter);
}

// Runs the loop twice on one module. The first run ends with 42 and leaves the window hidden; the
// second clicks the tray item and must end with 0, which shows that the tray still works without a
// visible window.
void TestHostClose::trayQuitEndsFromHidden()
{
    HostedModule hosted(std::nullopt);
    QVERIFY(quenli::testing::waitUntil([&] { return hosted.window.isVisible(); }));
    QCOMPARE(hosted.run([&] { hosted.window.close(); }), kStillRunning);
    QVERIFY(!hosted.window.isVisible());

    const int quit = hosted.fakes.tray.idOf(QStringLiteral("quit"));
    QVERIFY(quit > 0);
    QCOMPARE(hosted.run([&] { hosted.fakes.tray.clickItem(quit); }), 0);
}
