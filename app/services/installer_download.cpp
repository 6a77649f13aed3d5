/*
 * Streams an HTTP response to disk block by block, under a single-shot timer that serves two
 * deadlines in turn. start() sends the request, the response head decides whether the file is
 * opened, and each block is then written, counted and reported. A time-out, a refused status, a
 * write error, a vanished reply and normal completion all go through finish(), where m_ended turns
 * later calls into no-ops. The owner calls start() and reads succeeded() once ended() arrives.
 */
#include "services/installer_download.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace quenli::services {

InstallerDownload::InstallerDownload(
    QNetworkAccessManager &network, QUrl url, QString path, const core::Timings &timings, Progress onProgress)
    : m_network(network)
    , m_url(std::move(url))
    , m_file(path)
    , m_timings(timings)
    , m_onProgress(std::move(onProgress))
{
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, [this] { finish(false); });
}

InstallerDownload::~InstallerDownload()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
    }
}

void InstallerDownload::start()
{
    QNetworkRequest request(m_url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &InstallerDownload::onHead);
    connect(m_reply, &QIODevice::readyRead, this, &InstallerDownload::onData);
    connect(m_reply, &QNetworkReply::finished, this, &InstallerDownload::onFinished);
    // The manager's reply goes with it; a download without one has failed.
    connect(m_reply, &QObject::destroyed, this, [this] { finish(false); });
    // Not restarted on a redirect, so this one deadline covers the whole chain up to the final
    // head.
    m_watchdog.start(m_timings.updateHeadTimeout);
}

void InstallerDownload::onHead()
{
    if (m_headSeen || m_ended)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    const int code = status.toInt();
    if (code >= 300 && code < 400 && m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
        return; // followed by the manager; the next head counts
    m_headSeen = true;
    if (code != 200) {
        finish(false);
        return;
    }
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        finish(false);
        return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_length = length.isValid() ? length.toLongLong() : -1;
    m_watchdog.start(m_timings.updateStallTimeout);
}

void InstallerDownload::onData()
{
    if (!m_headSeen)
        onHead();
    if (m_ended || !m_file.isOpen())
        return;
    const QByteArray block = m_reply->readAll();
    if (block.isEmpty())
        return;
    if (m_file.write(block) != block.size()) {
        finish(false);
        return;
    }
    m_received += block.size();
    m_watchdog.start(m_timings.updateStallTimeout);
    // With a length of 200 and 50 bytes received the callback gets 0.25. An absent or zero length
    // gives no value, which also avoids dividing by zero.
    if (m_onProgress)
        m_onProgress(m_length >= 1 ? std::optional<double>(double(m_received) / double(m_length)) : std::nullopt);
}

void InstallerDownload::onFinished()
{
    if (m_ended)
        return;
    // Takes in bytes still buffered in the reply before the outcome is judged. A failed write in
    // there already ends the download, hence the second check of m_ended.
    onData();
    if (m_ended)
        return;
    finish(m_headSeen && m_file.isOpen() && m_reply->error() == QNetworkReply::NoError);
}

void InstallerDownload::finish(bool succeeded)
{
    if (m_ended)
        return;
    m_ended = true;
    m_watchdog.stop();
    // flush() stands first in the expression so that it runs for failed downloads too; a failed
    // flush turns success into failure.
    if (m_file.isOpen())
        succeeded = m_file.flush() && succeeded;
    m_file.close();
    m_succeeded = succeeded;
    if (m_reply) {
        // Deleting an unfinished reply aborts it; aborting inside its own
        // signal would not be safe.
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    emit ended();
}

} // namespace quenli::services
