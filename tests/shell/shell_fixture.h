#pragma once

// The module started on recording fakes of the host, as the host would start it.

#include "module/module_runtime.h"
#include "support/fake_platform.h"

#include "host_application.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace quenli::supabase {
class SecretStore;
}

namespace quenli::testing {

class FakeTransport;

/// Collects log lines while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString &part) const;
    /// The first line that starts with `prefix`, or empty.
    QString lineStartingWith(const QString &prefix) const;

private:
    QtMessageHandler m_previous;
};

struct ShellFixture {
    ShellFixture();
    ~ShellFixture();

    /// Gives the module a backend session on `transport` (taking both), its
    /// clock at the fixtures' start. Before start().
    void useBackend(FakeTransport *transport, supabase::SecretStore *secrets);
    /// Starts the module (the start-up sequence runs at once on the fakes).
    void start();
    QString prefsPath() const { return dir.filePath(QStringLiteral("preferences.json")); }
    /// A named widget inside the root page.
    template <class W = QWidget> W *find(const QString &name) const
    {
        return runtime && runtime->root() ? runtime->root()->findChild<W *>(name) : nullptr;
    }
    QString pageName() const;

    QTemporaryDir dir;
    FakePlatform fakes;
    platform::HostContext host;
    module::ModuleRuntime::Options options;
    std::unique_ptr<module::ModuleRuntime> runtime;
    LogCapture log;
};

} // namespace quenli::testing
