/*
 * Runs rtc_video.js to publish a picture and change its colour while it runs. Both ways of
 * publishing go through start(), which adds their own options to the common ones and waits for the
 * script to report that it is publishing.
 */
#include "media_double/rtc_video_client.h"

namespace quenli::testing {

namespace {

constexpr int kAnswerTimeoutMs = 10000;

} // namespace

bool RtcVideoClient::start(const QUrl &url, const QString &token, QSize size, const QStringList &more)
{
    return m_script.start(QStringLiteral("rtc_video.js"),
               QStringList { QStringLiteral("--url"), url.toString(), QStringLiteral("--token"), token,
                   QStringLiteral("--width"), QString::number(size.width()), QStringLiteral("--height"),
                   QString::number(size.height()) }
                   + more)
        && m_script.lineStartingWith("publishing", kRtcJoinTimeoutMs).has_value();
}

bool RtcVideoClient::publish(const QUrl &url, const QString &token, QSize size, const QString &colour)
{
    return start(url, token, size, { QStringLiteral("--colour"), colour });
}

bool RtcVideoClient::publishMoving(const QUrl &url, const QString &token, QSize size)
{
    return start(url, token, size, { QStringLiteral("--moving"), QStringLiteral("1") });
}

// The script answers by repeating the command, colour included, so an answer to an earlier request
// for another colour is passed over.
bool RtcVideoClient::setColour(const QString &colour)
{
    const QByteArray line = "colour " + colour.toUtf8();
    m_script.writeLine(line);
    return m_script.lineStartingWith(line, kAnswerTimeoutMs).has_value();
}

} // namespace quenli::testing
