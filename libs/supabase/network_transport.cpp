/*
 * Sends HttpRequests through a QNetworkAccessManager and returns whatever answer the server gave,
 * error statuses included. send() starts the reply, guards it with its own timer, suspends until
 * it finishes and then sorts the outcome: own time-out, no answer at all, or a response. The last
 * two are told apart by whether the reply has an HTTP status.
 */
#include "supabase/transport.h"

#include "core/errors.h"
#include "core/secret_mask.h"

#include <QCoroNetworkReply>

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace quenli::supabase {
namespace {

// Deletes through the event loop, because send() may be resumed from a signal of the reply, and an
// object must not be destroyed while it is still emitting.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

core::NetworkError toNetworkError(QNetworkReply::NetworkError code, const QString &text)
{
    using Kind = core::NetworkError::Kind;
    // Qt's texts may quote the address; keep credentials out of them.
    const QString message = core::maskSecrets(text);
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return core::NetworkError(Kind::Socket, message);
    case QNetworkReply::SslHandshakeFailedError:
        return core::NetworkError(Kind::Tls, message);
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::OperationCanceledError: // what a transfer time-out reports
        return core::NetworkError(Kind::Timeout, message);
    default:
        return core::NetworkError(Kind::Other, message);
    }
}

NetworkTransport::NetworkTransport(std::chrono::milliseconds timeout)
    : m_manager(std::make_unique<QNetworkAccessManager>())
    , m_timeout(timeout)
{
}

NetworkTransport::~NetworkTransport()
{
    // Runs before the members are destroyed, so the replies, which are children of the manager,
    // still exist while they are aborted.
    abortRepliesInFlight(*m_manager);
}

void abortRepliesInFlight(QNetworkAccessManager &manager)
{
    // Repeats until a pass finds nothing running, since abort() emits finished() at once and code
    // that reacts to it may start another request.
    for (;;) {
        QList<QPointer<QNetworkReply>> running;
        for (QNetworkReply *reply : manager.findChildren<QNetworkReply *>()) {
            if (reply->isRunning())
                running.append(reply);
        }
        if (running.isEmpty())
            break;
        for (const QPointer<QNetworkReply> &reply : running) {
            // The pointer is checked again because aborting an earlier reply in the list may have
            // ended or deleted this one.
            if (reply && reply->isRunning())
                reply->abort();
        }
    }
}

QCoro::Task<HttpResponse> NetworkTransport::send(HttpRequest request)
{
    QNetworkRequest networkRequest(request.url);
    for (const auto &header : request.headers.list())
        networkRequest.setRawHeader(header.first, header.second);

    QNetworkReply *reply = request.body.isEmpty()
        ? m_manager->sendCustomRequest(networkRequest, request.method)
        : m_manager->sendCustomRequest(networkRequest, request.method, request.body);
    const std::unique_ptr<QNetworkReply, DeleteLater> owner(reply);
    // Qt's own transfer time-out restarts on every byte, so a server that
    // trickles its answer would hold an ordinary request for good.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    bool timedOut = false;
    // The flag marks an abort made by this timer, which the reply's own error code could not tell
    // from another cancellation.
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    if (request.deadline == HttpRequest::Deadline::Progress) {
        // Each report of moved bytes restarts the full interval: with a limit of 30 s, progress at
        // 25 s moves the deadline to 55 s. Reports of zero bytes do not count.
        const auto moved = [deadline](qint64 done, qint64) {
            if (done > 0)
                deadline->start();
        };
        QObject::connect(reply, &QNetworkReply::uploadProgress, deadline, moved);
        QObject::connect(reply, &QNetworkReply::downloadProgress, deadline, moved);
    }
    const std::chrono::milliseconds limit = request.timeout.count() > 0 ? request.timeout : m_timeout;
    deadline->setInterval(limit);
    deadline->start();
    co_await reply;
    // The reply outlives this coroutine until its deferred deletion, so a running timer could
    // still fire and write to the flag after it is gone.
    deadline->stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Comes before the status check: a reply aborted halfway may already carry status 200, and its
    // cut-off body would pass for a full answer.
    if (timedOut)
        throw core::NetworkError(core::NetworkError::Kind::Timeout,
            QStringLiteral("The request timed out after %1 s").arg(double(limit.count()) / 1000.0));
    // A 404 also sets the reply's error, but it has a status and is returned as a response for the
    // caller to judge.
    if (!status.isValid())
        throw toNetworkError(reply->error(), reply->errorString());

    HttpResponse response;
    response.status = status.toInt();
    for (const auto &header : reply->rawHeaderPairs())
        response.headers.set(header.first, header.second);
    response.body = reply->readAll();
    co_return response;
}

} // namespace quenli::supabase
