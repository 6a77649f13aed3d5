/*
 * Runs rtc_tone.js in one of two modes, to send a tone or to measure one. Both wait up to 30
 * seconds for the line that reports success, and the script is stopped at the latest when the
 * client is destroyed.
 */
#include "media_double/rtc_tone_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quenli::testing {

bool RtcToneClient::publish(const QUrl &url, const QString &token, double hz)
{
    return m_script.start(QStringLiteral("rtc_tone.js"),
               { QStringLiteral("publish"), QStringLiteral("--url"), url.toString(), QStringLiteral("--token"), token,
                   QStringLiteral("--frequency"), QString::number(hz) })
        && m_script.lineStartingWith("publishing", kRtcJoinTimeoutMs).has_value();
}

std::optional<RtcToneClient::Measured> RtcToneClient::receive(
    const QUrl &url, const QString &token, const QString &from)
{
    if (!m_script.start(QStringLiteral("rtc_tone.js"),
            { QStringLiteral("receive"), QStringLiteral("--url"), url.toString(), QStringLiteral("--token"), token,
                QStringLiteral("--from"), from }))
        return std::nullopt;
    const auto line = m_script.lineStartingWith("tone ", kRtcJoinTimeoutMs);
    if (!line)
        return std::nullopt;
    // The prefix "tone " has been cut off, so the rest of the line is the JSON report.
    const QJsonObject result = QJsonDocument::fromJson(*line).object();
    QStringList speakers;
    for (const QJsonValue &speaker : result.value(QLatin1String("speakers")).toArray())
        speakers.append(speaker.toString());
    return Measured { result.value(QLatin1String("from")).toString(),
        result.value(QLatin1String("frequency")).toDouble(), result.value(QLatin1String("rmsDbfs")).toDouble(-200),
        speakers };
}

} // namespace quenli::testing
