#pragma once

#include "core/clock.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace quenli::services {

/// One streamed download into a file: the response head must arrive within
/// the head time-out and then no gap between blocks may pass the stall
/// time-out. Emits ended() once, however it ends.
class InstallerDownload final : public QObject {
    Q_OBJECT
public:
    using Progress = std::function<void(std::optional<double>)>;

    InstallerDownload(
        QNetworkAccessManager &network, QUrl url, QString path, const core::Timings &timings, Progress onProgress);
    ~InstallerDownload() override;

    void start();
    bool succeeded() const { return m_succeeded; }

signals:
    void ended();

private:
    void onHead();
    void onData();
    void onFinished();
    void finish(bool succeeded);

    QNetworkAccessManager &m_network;
    QUrl m_url;
    QFile m_file;
    core::Timings m_timings;
    Progress m_onProgress;
    QPointer<QNetworkReply> m_reply;
    QTimer m_watchdog;
    qint64 m_length = -1;
    qint64 m_received = 0;
    bool m_headSeen = false;
    bool m_ended = false;
    bool m_succeeded = false;
};

} // namespace quenli::services
