/*
 * Starts the module on fakes for the shell tests and records what it logs. The constructor
 * prepares host and options, useBackend() may add a session, and start() then builds the runtime
 * from them, so changes to the options belong before start(). Log lines pass through one pointer
 * shared by the whole process, so only one LogCapture may be alive at a time.
 */
#include "shell_fixture.h"

#include "module/backend_session.h"
#include "supabase_fixture.h"
#include "support/fake_transport.h"
#include "ui/shell/root_frame.h"

#include <QCoreApplication>

namespace quenli::testing {
namespace {

// Qt's message handler is a plain function without a context argument, so the target list has to
// be reachable from here. Null means that nothing is collected.
QStringList *captured = nullptr;

void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (captured)
        captured->append(message);
}

} // namespace

LogCapture::LogCapture()
{
    static QStringList lines;
    lines.clear();
    captured = &lines;
    m_previous = qInstallMessageHandler(capture);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    captured = nullptr;
}

QStringList LogCapture::lines() const
{
    return captured ? *captured : QStringList();
}

bool LogCapture::contains(const QString &part) const
{
    const QStringList all = lines();
    return std::any_of(all.begin(), all.end(), [&](const QString &line) { return line.contains(part); });
}

QString LogCapture::lineStartingWith(const QString &prefix) const
{
    const QStringList all = lines();
    for (const QString &line : all) {
        if (line.startsWith(prefix))
            return line;
    }
    return {};
}

ShellFixture::ShellFixture()
{
    host.services = &fakes.services;
    options.context.preferencesPath = prefsPath();
    options.context.timings.themeAnimation = {};
    options.stdoutLogging = false;
}

ShellFixture::~ShellFixture()
{
    // The handler points into `host`, a member of this fixture, so it is taken back before the
    // members go. The runtime ends next, while fakes, host and log capture still exist.
    static_cast<host::HostApplication *>(QCoreApplication::instance())->setUnhandledHandler(nullptr);
    runtime.reset();
}

void ShellFixture::useBackend(FakeTransport *transport, supabase::SecretStore *secrets)
{
    options.context.clock
        = std::make_shared<core::ManualClock>(core::UtcTime::fromMicroseconds(kStartSeconds * 1'000'000));
    // Ownership of both raw pointers is taken only when this callback runs, so it may run just
    // once.
    options.backendSetUp = [transport, secrets](module::AppContext &context) -> QCoro::Task<> {
        auto session = std::make_unique<module::BackendSession>(context, supabase::ClientOptions { kBaseUrl, kAnonKey },
            std::unique_ptr<supabase::Transport>(transport), std::unique_ptr<supabase::SecretStore>(secrets));
        // Moving the unique_ptr leaves the session where it is, so this reference stays valid
        // after the context takes over.
        module::BackendSession &backend = *session;
        context.setBackend(std::move(session));
        co_await backend.client().initialize();
    };
}

void ShellFixture::start()
{
    runtime = std::make_unique<module::ModuleRuntime>(host, options);
    runtime->start();
    static_cast<host::HostApplication *>(QCoreApplication::instance())->setUnhandledHandler(&host.unhandled);
    // One loop pass, as the host gives before showing: the content gets shown.
    QCoreApplication::processEvents();
}

QString ShellFixture::pageName() const
{
    const QWidget *page = runtime && runtime->root() ? runtime->root()->currentPage() : nullptr;
    return page ? page->objectName() : QString();
}

} // namespace quenli::testing
