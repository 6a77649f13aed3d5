#include "media_double/rtc_video_watcher.h"

#include "media_double/node_script.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace quenli::testing {

RtcVideoWatcher::RtcVideoWatcher()
{
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] { read(); });
}

RtcVideoWatcher::~RtcVideoWatcher()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool RtcVideoWatcher::start(const QUrl &url, const QString &token)
{
    m_process.setWorkingDirectory(QStringLiteral(QUENLI_MEDIA_DOUBLE_DIR));
    startNode(m_process,
        { QStringLiteral("rtc_video_watch.js"), QStringLiteral("watch"), QStringLiteral("--url"), url.toString(),
            QStringLiteral("--token"), token });
    if (!m_process.waitForStarted())
        return false;
    return QTest::qWaitFor([this] { return m_watching || m_process.state() == QProcess::NotRunning; }, 30000)
        && m_watching;
}

void RtcVideoWatcher::read()
{
    m_out += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_out.indexOf('\n')) >= 0) {
        const QByteArray line = m_out.left(end);
        m_out.remove(0, end + 1);
        const qsizetype space = line.indexOf(' ');
        const QByteArray kind = space < 0 ? line : line.left(space);
        const QJsonObject report = QJsonDocument::fromJson(line.mid(space + 1)).object();
        const QString from = report.value(QLatin1String("from")).toString();
        const QString source = report.value(QLatin1String("source")).toString();
        if (kind == "watching") {
            m_watching = true;
        } else if (kind == "video") {
            m_videos.append({ from, source, report.value(QLatin1String("width")).toInt(),
                report.value(QLatin1String("height")).toInt(),
                QColor(report.value(QLatin1String("r")).toInt(), report.value(QLatin1String("g")).toInt(),
                    report.value(QLatin1String("b")).toInt()) });
        } else if (kind == "unpublished") {
            m_ended.append({ from, source });
        }
    }
}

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
    return QString::fromUtf8(m_process.readAllStandardError());
}

} // namespace quenli::testing
