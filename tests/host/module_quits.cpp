// A module that records its launch arguments and ends the run at once.
#include "platform/host_contract.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

extern "C" Q_DECL_EXPORT int quenli_module_main(quenli::platform::HostContext *host)
{
    QFile out(qEnvironmentVariable("QUENLI_TEST_ARGS_FILE"));
    if (out.open(QIODevice::WriteOnly))
        out.write(host->launchArgs.join(QLatin1Char('\n')).toUtf8());
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    return 0;
}
