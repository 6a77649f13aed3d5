/*
 * Runs rtc_video_watch.js and turns its output lines into lists of received videos and ended
 * publications. The lines reach read() through the event loop, so the lists grow only while that
 * runs.
 */
#include "media_double/rtc_video_watcher.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace quenli::testing {

// Connected before the script can start, so its first lines already go to read().
RtcVideoWatcher::RtcVideoWatcher()
{
    m_script.onLine([this](const QByteArray &line) { read(line); });
}

bool RtcVideoWatcher::start(const QUrl &url, const QString &token)
{
    if (!m_script.start(QStringLiteral("rtc_video_watch.js"),
            { QStringLiteral("watch"), QStringLiteral("--url"), url.toString(), QStringLiteral("--token"), token }))
        return false;
    // qWaitFor() runs the event loop, which lets read() set m_watching. An early exit of the
    // script ends the wait too, hence the second look at the flag.
    return QTest::qWaitFor([this] { return m_watching || !m_script.isRunning(); }, 30000) && m_watching;
}

void RtcVideoWatcher::read(const QByteArray &line)
{
    // A line is a kind, then JSON after the first space. Without a space the whole line is the
    // kind, and the fields read as empty.
    const qsizetype space = line.indexOf(' ');
    const QByteArray kind = space < 0 ? line : line.left(space);
    const QJsonObject report = QJsonDocument::fromJson(line.mid(space + 1)).object();
    const QString from = report.value(QLatin1String("from")).toString();
    const QString source = report.value(QLatin1String("source")).toString();
    if (kind == "watching") {
        m_watching = true;
    } else if (kind == "video") {
        m_videos.append(
            { from, source, report.value(QLatin1String("width")).toInt(), report.value(QLatin1String("height")).toInt(),
                QColor(report.value(QLatin1String("r")).toInt(), report.value(QLatin1String("g")).toInt(),
                    report.value(QLatin1String("b")).toInt()) });
    } else if (kind == "unpublished") {
        m_ended.append({ from, source });
    }
}

// The pointer leads into m_videos, so a report appended later may invalidate it: use it before the
// event loop runs again.
const RtcVideoWatcher::Video *RtcVideoWatcher::video(const QString &from, const QString &source) const
{
    for (const Video &video : m_videos) {
        if (video.from == from && video.source == source)
            return &video;
    }
    return nullptr;
}

QString RtcVideoWatcher::log()
{
    return m_script.log();
}

} // namespace quenli::testing
