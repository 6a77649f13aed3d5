/*
 * Adapts the registry class for starting at log-in to the platform interface, turning its system
 * errors into a logged false. The name and path stored by setup go into a fresh registry object on
 * each call, so setup must come first.
 */
#include "windows/registry_launch_at_login.h"

#include "core/logging.h"
#include "win32/launch_at_login.h"

#include <QDir>

#include <system_error>

namespace quenli::host::windows {

namespace {

// Only std::system_error is caught; other exceptions pass through. For isEnabled, false can
// therefore mean either not enabled or not readable.
template <class F> bool attempt(const char *what, F call)
{
    try {
        return call();
    } catch (const std::system_error &error) {
        qCWarning(core::lcHost).noquote() << "Start at log-in:" << what << "failed:" << error.code().value();
        return false;
    }
}

} // namespace

void RegistryLaunchAtLogin::setup(const QString &appName, const QString &appPath, const QStringList &)
{
    // The Run value holds the path alone: Windows passes no arguments.
    m_appName = appName;
    m_appPath = QDir::toNativeSeparators(appPath);
}

bool RegistryLaunchAtLogin::isEnabled() const
{
    return attempt("reading", [this] {
        return win32::LaunchAtLoginRegistry(m_appName.toStdWString(), m_appPath.toStdWString()).IsEnabled();
    });
}

bool RegistryLaunchAtLogin::enable()
{
    return attempt("enabling",
        [this] { return win32::LaunchAtLoginRegistry(m_appName.toStdWString(), m_appPath.toStdWString()).Enable(); });
}

bool RegistryLaunchAtLogin::disable()
{
    return attempt("disabling",
        [this] { return win32::LaunchAtLoginRegistry(m_appName.toStdWString(), m_appPath.toStdWString()).Disable(); });
}

} // namespace quenli::host::windows
