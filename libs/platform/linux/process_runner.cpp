/*
 * Runs child processes through QProcess without blocking the caller. The outcome of run() reaches
 * its callback from either the finished signal or a failed start, whereas startDetached() only
 * tells whether the program was launched.
 */
#include "platform/linux/process_runner.h"

#include <QProcess>

namespace quenli::platform::linuxos {

void QtProcessRunner::run(const QString &program, const QStringList &arguments, std::function<void(ProcessResult)> done)
{
    auto *process = new QProcess(this);
    auto finish = [process, done = std::move(done)](bool started) {
        ProcessResult result;
        result.started = started;
        result.exitCode = started ? process->exitCode() : -1;
        result.standardOutput = process->readAllStandardOutput();
        result.standardError = process->readAllStandardError();
        // Deleted later, because this runs inside one of the process's own signals.
        process->deleteLater();
        done(std::move(result));
    };
    auto shared = std::make_shared<decltype(finish)>(std::move(finish));
    connect(process, &QProcess::finished, this, [shared] { (*shared)(true); });
    connect(process, &QProcess::errorOccurred, this, [shared, process](QProcess::ProcessError error) {
        // Other errors are left alone: after a crash QProcess still emits finished, which reports
        // the result.
        if (error == QProcess::FailedToStart) {
            process->disconnect();
            (*shared)(false);
        }
    });
    process->start(program, arguments);
}

bool QtProcessRunner::startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

} // namespace quenli::platform::linuxos
