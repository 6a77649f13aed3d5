/*
 * Runs the media server double as a node child process and drives it over its standard streams.
 * start() launches it and learns the port from its first line of output, which url() then builds
 * on. command() writes to its standard input and watches standard error for the confirmation, so
 * log() keeps everything read so far.
 */
#include "media_double/media_double.h"

#include "media_double/node_script.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

namespace quenli::testing {

namespace {

constexpr int kStartTimeoutMs = 30000;
constexpr int kCommandTimeoutMs = 10000;

} // namespace

MediaDouble::MediaDouble(Options options)
    : m_options(std::move(options))
{
}

// Asks the process to stop and kills it if it has not ended after five seconds. The last wait
// collects the killed process and returns at once if it had already ended.
MediaDouble::~MediaDouble()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool MediaDouble::start()
{
    const QString dir = QStringLiteral(QUENLI_MEDIA_DOUBLE_DIR);
    if (!QFileInfo::exists(dir + QStringLiteral("/node_modules/werift"))) {
        m_error = QStringLiteral("the double's npm packages are missing: run scripts/setup");
        return false;
    }
    m_process.setWorkingDirectory(dir);
    QStringList arguments { QStringLiteral("server.js"), QStringLiteral("--secret"), m_options.secret,
        QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--ice-host"), m_options.iceHost,
        QStringLiteral("--ping-interval"), QString::number(m_options.pingIntervalSeconds),
        QStringLiteral("--ping-timeout"), QString::number(m_options.pingTimeoutSeconds),
        QStringLiteral("--departure-timeout"), QString::number(m_options.departureTimeoutSeconds),
        QStringLiteral("--verbose") };
    if (!m_options.iceServers.isEmpty())
        arguments << QStringLiteral("--ice-servers") << QString::fromUtf8(m_options.iceServers);
    startNode(m_process, arguments);
    if (!m_process.waitForStarted()) {
        m_error = m_process.errorString();
        return false;
    }
    // Its first line names the port.
    const QByteArray prefix = "media double listening on ";
    // Output may arrive in pieces, so it is gathered until a newline completes the first line. The
    // timeout applies to each wait, not to the whole loop.
    QByteArray out;
    while (!out.contains('\n')) {
        if (!m_process.waitForReadyRead(kStartTimeoutMs)) {
            m_error = QStringLiteral("the double did not start: ") + log();
            return false;
        }
        out += m_process.readAllStandardOutput();
    }
    const QByteArray line = out.left(out.indexOf('\n'));
    if (!line.startsWith(prefix)) {
        m_error = QStringLiteral("unexpected first line: ") + QString::fromUtf8(line);
        return false;
    }
    // "media double listening on 40123" gives 40123. Text that is not a number gives 0, which
    // counts as a failed start.
    m_port = quint16(line.mid(prefix.size()).toUInt());
    return m_port != 0;
}

QUrl MediaDouble::url() const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_port));
}

// QProcess hands out each byte once, so what is read is added to m_log and the whole text
// returned.
QString MediaDouble::log()
{
    m_log += m_process.readAllStandardError();
    return QString::fromUtf8(m_log);
}

// Counts confirmations rather than looking for one, because the same command may be sent again: if
// "done refresh" is in the log once already, the wait is for the second. It also returns when ten
// seconds pass without one.
void MediaDouble::command(const QByteArray &line)
{
    const QString done = QStringLiteral("done ") + QString::fromUtf8(line);
    const qsizetype before = log().count(done);
    m_process.write(line + '\n');
    m_process.waitForBytesWritten();
    // waitForReadyRead() watches the current read channel only, and the confirmation comes on
    // standard error.
    m_process.setReadChannel(QProcess::StandardError);
    const QDeadlineTimer deadline(kCommandTimeoutMs);
    while (log().count(done) == before && !deadline.hasExpired())
        m_process.waitForReadyRead(int(deadline.remainingTime()));
    m_process.setReadChannel(QProcess::StandardOutput);
}

} // namespace quenli::testing
