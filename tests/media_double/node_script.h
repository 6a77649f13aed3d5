#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <functional>
#include <optional>

namespace quenli::testing {

/// Starts node with `arguments` in `process`. When QUENLI_HELPER_CPUS names
/// CPUs (as taskset takes them), node runs on those: a benchmark keeps its
/// own cores for what it measures.
void startNode(QProcess &process, const QStringList &arguments);

/// How long a client of the double may take to join a room and publish.
inline constexpr int kRtcJoinTimeoutMs = 30000;

/// One of the double's node scripts run as a child process: lines of
/// standard output read in order, commands written to its standard input.
/// Stopped in the destructor.
class NodeScript {
public:
    NodeScript() = default;
    ~NodeScript();
    NodeScript(const NodeScript &) = delete;
    NodeScript &operator=(const NodeScript &) = delete;

    /// `script` is a file of tests/media_double.
    bool start(const QString &script, const QStringList &arguments);
    /// The rest of the first line of standard output that starts with
    /// `prefix` (earlier lines are dropped); nullopt when none came in time.
    std::optional<QByteArray> lineStartingWith(const QByteArray &prefix, int timeoutMs);
    /// Hands each line of standard output to `handle` as it arrives while
    /// the event loop runs, instead of keeping it for lineStartingWith().
    void onLine(std::function<void(const QByteArray &)> handle);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    void writeLine(const QByteArray &line);
    /// What it wrote to standard error.
    QString log();

private:
    /// The next whole line of what has been read, without its newline.
    std::optional<QByteArray> takeLine();

    QProcess m_process;
    QByteArray m_out;
};

} // namespace quenli::testing
