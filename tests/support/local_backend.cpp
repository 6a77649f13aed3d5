/*
 * Runs the scripts/backend shell script to bring up a backend in a temporary folder and keeps the
 * QUENLI_ lines it prints as a key/value table. The constructor does the whole start synchronously
 * and reports trouble through isRunning() and errorString(), not by throwing. The address and key
 * getters only look things up in that table. Restarting, crashing and stopping go back through the
 * same script with the folder as the handle, and a failure in one of them replaces the shared
 * error text.
 */
#include "support/local_backend.h"

#include <QUrl>

#include <QFile>
#include <QProcess>
#include <QStringList>

namespace quenli::testing {

namespace {

// Start-up takes a couple of seconds; the bound only keeps a broken start
// from hanging the suite.
constexpr int kScriptTimeoutMs = 180000;

QString scriptPath()
{
    return QStringLiteral(QUENLI_SOURCE_DIR "/scripts/backend");
}

} // namespace

LocalBackend::LocalBackend()
    : LocalBackend(Options {})
{
}

LocalBackend::LocalBackend(Options options)
    : m_options(options)
    , m_parent(std::make_unique<QTemporaryDir>())
{
    if (!m_parent->isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder: %1").arg(m_parent->errorString());
        return;
    }
    // The cluster runs as another user when tests run as root: it must reach the folder.
    QFile::setPermissions(m_parent->path(),
        QFile::permissions(m_parent->path()) | QFile::ExeGroup | QFile::ExeOther | QFile::ReadGroup | QFile::ReadOther);
    // Only a path inside the temporary folder: nothing here creates it, the script receives it
    // through --dir.
    m_dir = m_parent->filePath(QStringLiteral("backend"));
    QStringList arguments { QStringLiteral("start"), QStringLiteral("--dir"), m_dir };
    if (m_options.demo)
        arguments << QStringLiteral("--demo");
    if (!m_options.durable)
        arguments << QStringLiteral("--fast");
    // Tests' extensions answer on loopback.
    arguments << QStringLiteral("--private-webhooks");
    if (m_options.dbOnly) {
        arguments << QStringLiteral("--db-only");
    } else {
#ifdef QUENLI_GATEWAY_PATH
        arguments << QStringLiteral("--gateway") << QStringLiteral(QUENLI_GATEWAY_PATH);
#endif
    }
    QString output;
    // runScript() has already set m_error, and m_running stays false, so the destructor will not
    // call stop.
    if (!runScript(arguments, &output))
        return;
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1String("QUENLI_")) && equals > 0)
            m_values.insert(line.left(equals), line.mid(equals + 1).trimmed());
    }
    // The database address decides, because it is expected with and without dbOnly, while a
    // gateway address is not.
    m_running = m_values.contains(QStringLiteral("QUENLI_DB_URL"));
    if (!m_running)
        m_error = QStringLiteral("the start script printed no database address:\n%1").arg(output);
}

LocalBackend::~LocalBackend()
{
    // The destructor body runs before the members go, so the script still finds its folder;
    // m_parent deletes it afterwards.
    if (m_running)
        runScript({ QStringLiteral("stop"), QStringLiteral("--dir"), m_dir }, nullptr);
}

bool LocalBackend::runScript(const QStringList &arguments, QString *output)
{
    QProcess process;
    // Keeps stderr out of the text the constructor parses and leaves it for the failure message
    // below.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral("bash"), QStringList { scriptPath() } + arguments);
    if (!process.waitForFinished(kScriptTimeoutMs)) {
        process.kill();
        // Waits for the killed process to be reaped before the QProcess object is destroyed.
        process.waitForFinished();
        m_error = QStringLiteral("scripts/backend %1 did not finish").arg(arguments.value(0));
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("scripts/backend %1 failed: %2")
                      .arg(arguments.value(0), QString::fromUtf8(process.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

bool LocalBackend::isRunning() const
{
    return m_running;
}

QString LocalBackend::errorString() const
{
    return m_error;
}

QUrl LocalBackend::url() const
{
    return QUrl(m_values.value(QStringLiteral("QUENLI_BACKEND_URL")));
}

QString LocalBackend::anonKey() const
{
    return m_values.value(QStringLiteral("QUENLI_ANON_KEY"));
}

QString LocalBackend::serviceKey() const
{
    return m_values.value(QStringLiteral("QUENLI_SERVICE_KEY"));
}

QString LocalBackend::dbUrl() const
{
    return m_values.value(QStringLiteral("QUENLI_DB_URL"));
}

quint16 LocalBackend::dbPort() const
{
    // Needs an address that names its port: QUrl reports a missing one as -1, which the cast would
    // turn into 65535.
    return quint16(QUrl(dbUrl()).port());
}

QString LocalBackend::dbUrlOnPort(quint16 port) const
{
    QUrl url(dbUrl());
    url.setPort(port);
    return url.toString();
}

QString LocalBackend::dir() const
{
    // Prefers the folder as the script reported it and falls back to the one passed to start.
    return m_values.value(QStringLiteral("QUENLI_BACKEND_DIR"), m_dir);
}

bool LocalBackend::restartGateway()
{
    if (!m_running || m_options.dbOnly) {
        m_error = QStringLiteral("no gateway is running");
        return false;
    }
    // m_values is not read again, so url() stays right only because the gateway returns on the
    // same port.
    return runScript({ QStringLiteral("restart-gateway"), QStringLiteral("--dir"), dir() }, nullptr);
}

bool LocalBackend::crashDatabase()
{
    if (!m_running) {
        m_error = QStringLiteral("no backend is running");
        return false;
    }
    return runScript({ QStringLiteral("crash-db"), QStringLiteral("--dir"), dir() }, nullptr);
}

} // namespace quenli::testing
