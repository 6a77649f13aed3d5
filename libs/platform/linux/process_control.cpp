#include "platform/linux/process_control.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>

namespace quenli::platform::linuxos {

QString QtProcessControl::executablePath() const
{
    return QCoreApplication::applicationFilePath();
}

QString QtProcessControl::applicationDir() const
{
    return QCoreApplication::applicationDirPath();
}

QString QtProcessControl::tempDir() const
{
    return QDir::tempPath();
}

void QtProcessControl::exit(int code)
{
    // Queued, so a request made while the module starts (before exec) still counts.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

} // namespace quenli::platform::linuxos
