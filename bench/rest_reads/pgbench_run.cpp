/*
 * Writes the script to a temporary file, runs the pgbench program on it and picks the rate out of
 * its printed report. Each run() starts a separate process and shares nothing with the next but
 * the constructor's settings.
 */
#include "pgbench_run.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>

PgbenchRun::PgbenchRun(QString dbUrl, QString script, QStringList variables, bool prepared)
    : m_dbUrl(std::move(dbUrl))
    , m_script(std::move(script))
    , m_variables(std::move(variables))
    , m_prepared(prepared)
{
}

PgbenchRun::Result PgbenchRun::run(int clients, int seconds) const
{
    Result result;
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/pgbench-XXXXXX.sql"));
    if (!file.open()) {
        result.output = QStringLiteral("cannot write the script");
        return result;
    }
    file.write(m_script.toUtf8());
    // pgbench opens the file by name, so the text must have left Qt's buffer first.
    file.flush();
    const QString bin = qEnvironmentVariable("QUENLI_PG_BIN", QStringLiteral("/usr/lib/postgresql/15/bin"));
    // -n skips the vacuum of pgbench's standard tables, which this database need not have. 32
    // clients get four threads, one client gets one.
    QStringList arguments { QStringLiteral("-n"), QStringLiteral("-M"),
        m_prepared ? QStringLiteral("prepared") : QStringLiteral("extended"), QStringLiteral("-f"), file.fileName(),
        QStringLiteral("-c"), QString::number(clients), QStringLiteral("-j"), QString::number(std::min(clients, 4)),
        QStringLiteral("-T"), QString::number(seconds) };
    for (const QString &variable : m_variables)
        arguments << QStringLiteral("-D") << variable;
    arguments << m_dbUrl;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(bin + QStringLiteral("/pgbench"), arguments);
    // Allows a minute beyond the measurement for connecting and finishing: 63 s for a 3 s run.
    if (!process.waitForFinished((seconds + 60) * 1000)) {
        process.kill();
        process.waitForFinished();
    }
    const QString output = QString::fromUtf8(process.readAll());
    // Gives -1 when the report lacks the line, so a missing rate fails the check on tps below.
    const auto number = [&](const QString &pattern) {
        const QRegularExpressionMatch match = QRegularExpression(pattern).match(output);
        return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
    };
    result.tps = number(QStringLiteral(R"(tps = ([0-9.]+))"));
    const double failed = number(QStringLiteral(R"(number of failed transactions: (\d+))"));
    result.failed = failed > 0 ? qint64(failed) : 0;
    result.ok = process.exitCode() == 0 && result.tps > 0;
    if (!result.ok)
        result.output = output;
    return result;
}
