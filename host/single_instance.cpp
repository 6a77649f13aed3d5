/*
 * Settles which process is the first instance through a lock file, and lets a later one send a
 * line of text to the first over a local socket in the same folder. acquire() has to come first,
 * and the lock is held only as long as this object lives. The sender uses plain POSIX calls, so it
 * works before a Qt application object exists.
 */
#include "single_instance.h"

#include <QDir>
#include <QFile>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace quenli::host {

SingleInstance::SingleInstance(QString runtimeDir)
    : m_dir(std::move(runtimeDir))
{
}

QString SingleInstance::userRuntimeDir()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QDir(xdg).exists())
        return xdg;
    const QString own = QDir::tempPath() + QStringLiteral("/quenli-runtime-%1").arg(::getuid());
    QDir().mkpath(own);
    QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return own;
}

bool SingleInstance::acquire()
{
    m_lock = std::make_unique<QLockFile>(m_dir + QLatin1Char('/') + QLatin1String(kLockName) + QStringLiteral(".lock"));
    // Zero turns off expiry by age; otherwise a long-running instance could have its lock taken
    // for stale.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    return m_lock->error() != QLockFile::LockFailedError;
}

QString SingleInstance::showRequestPath() const
{
    return m_dir + QLatin1Char('/') + QLatin1String(kShowRequestName);
}

void SingleInstance::sendShowRequest() const
{
    const QByteArray path = QFile::encodeName(showRequestPath());
    sockaddr_un address {};
    // Equal length is refused too, because the zeroed address must keep one byte for the
    // terminator.
    if (path.size() >= static_cast<qsizetype>(sizeof(address.sun_path)))
        return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0) {
        static constexpr char kRequest[] = "show\n";
        // Sends 5 bytes without the terminating zero; the server waits for the newline before it
        // reads.
        [[maybe_unused]] const auto written = ::write(fd, kRequest, sizeof(kRequest) - 1);
    }
    ::close(fd);
}

} // namespace quenli::host
