/*
 * Runs node scripts as child processes and splits their standard output into lines. Output gathers
 * in m_out, from which takeLine() cuts whole lines, either for a caller blocking in
 * lineStartingWith() or for the handler set by onLine().
 */
#include "media_double/node_script.h"

#include <QDeadlineTimer>

namespace quenli::testing {

// With QUENLI_HELPER_CPUS set to "2,3" the command becomes taskset -c 2,3 node and the arguments.
// taskset replaces itself with node, so signals sent through `process` still reach the script.
void startNode(QProcess &process, const QStringList &arguments)
{
    const QString cpus = qEnvironmentVariable("QUENLI_HELPER_CPUS");
    if (cpus.isEmpty())
        process.start(QStringLiteral(QUENLI_NODE), arguments);
    else
        process.start(QStringLiteral("taskset"),
            QStringList { QStringLiteral("-c"), cpus, QStringLiteral(QUENLI_NODE) } + arguments);
}

NodeScript::~NodeScript()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool NodeScript::start(const QString &script, const QStringList &arguments)
{
    m_process.setWorkingDirectory(QStringLiteral(QUENLI_MEDIA_DOUBLE_DIR));
    startNode(m_process, QStringList { script } + arguments);
    return m_process.waitForStarted();
}

// Lines after the match stay in m_out for the next call. A line equal to the prefix gives an empty
// array, which is still a value and not nullopt.
std::optional<QByteArray> NodeScript::lineStartingWith(const QByteArray &prefix, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        while (const std::optional<QByteArray> line = takeLine()) {
            if (line->startsWith(prefix))
                return line->mid(prefix.size());
        }
        // Checked only after the lines in m_out are used up, so one already read is found even if
        // the script has ended since.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return std::nullopt;
        if (m_process.waitForReadyRead(int(deadline.remainingTime())))
            m_out += m_process.readAllStandardOutput();
    }
}

void NodeScript::onLine(std::function<void(const QByteArray &)> handle)
{
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this, handle = std::move(handle)] {
        m_out += m_process.readAllStandardOutput();
        while (const std::optional<QByteArray> line = takeLine())
            handle(*line);
    });
}

// "ab\ncd" gives "ab" and leaves "cd" until its newline arrives.
std::optional<QByteArray> NodeScript::takeLine()
{
    const qsizetype end = m_out.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    QByteArray line = m_out.left(end);
    m_out.remove(0, end + 1);
    return line;
}

void NodeScript::writeLine(const QByteArray &line)
{
    m_process.write(line + '\n');
    m_process.waitForBytesWritten();
}

// Each call returns only what has arrived since the one before.
QString NodeScript::log()
{
    return QString::fromUtf8(m_process.readAllStandardError());
}

} // namespace quenli::testing
