#include "media_double/rtc_tone_client.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quenli::testing {

namespace {

constexpr int kJoinTimeoutMs = 30000;

} // namespace

RtcToneClient::~RtcToneClient()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool RtcToneClient::start(const QStringList &arguments)
{
    m_process.setWorkingDirectory(QStringLiteral(QUENLI_MEDIA_DOUBLE_DIR));
    m_process.start(QStringLiteral(QUENLI_NODE), QStringList { QStringLiteral("rtc_tone.js") } + arguments);
    return m_process.waitForStarted();
}

std::optional<QByteArray> RtcToneClient::lineStartingWith(const QByteArray &prefix, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        qsizetype end;
        while ((end = m_out.indexOf('\n')) >= 0) {
            const QByteArray line = m_out.left(end);
            m_out.remove(0, end + 1);
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return std::nullopt;
        if (m_process.waitForReadyRead(int(deadline.remainingTime())))
            m_out += m_process.readAllStandardOutput();
    }
}

bool RtcToneClient::publish(const QUrl &url, const QString &token, double hz)
{
    return start({ QStringLiteral("publish"), QStringLiteral("--url"), url.toString(), QStringLiteral("--token"), token,
               QStringLiteral("--frequency"), QString::number(hz) })
        && lineStartingWith("publishing", kJoinTimeoutMs).has_value();
}

std::optional<RtcToneClient::Measured> RtcToneClient::receive(
    const QUrl &url, const QString &token, const QString &from)
{
    if (!start({ QStringLiteral("receive"), QStringLiteral("--url"), url.toString(), QStringLiteral("--token"), token,
            QStringLiteral("--from"), from }))
        return std::nullopt;
    const auto line = lineStartingWith("tone ", kJoinTimeoutMs);
    if (!line)
        return std::nullopt;
    const QJsonObject result = QJsonDocument::fromJson(*line).object();
    QStringList speakers;
    for (const QJsonValue &speaker : result.value(QLatin1String("speakers")).toArray())
        speakers.append(speaker.toString());
    return Measured { result.value(QLatin1String("from")).toString(),
        result.value(QLatin1String("frequency")).toDouble(), result.value(QLatin1String("rmsDbfs")).toDouble(-200),
        speakers };
}

QString RtcToneClient::log()
{
    return QString::fromUtf8(m_process.readAllStandardError());
}

} // namespace quenli::testing
