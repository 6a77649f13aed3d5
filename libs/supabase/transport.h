#pragma once

#include "supabase/http.h"

#include <QCoroTask>

#include <QNetworkReply>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace quenli::core {
class NetworkError;
}

namespace quenli::supabase {

/// Sends requests to the backend. Completes with the server's answer whatever
/// its status; throws core::NetworkError when no answer arrived.
class Transport {
public:
    virtual ~Transport() = default;
    [[nodiscard]] virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
};

/// The one place where Qt's reply errors become core::NetworkError kinds.
core::NetworkError toNetworkError(QNetworkReply::NetworkError code, const QString &text);

/// Transport over QNetworkAccessManager. Every request has a deadline: an
/// ordinary one fails as a time-out when it has not ended `timeout` after it
/// was sent (a server that accepts and never answers, a connection that
/// trickles); an upload (HttpRequest::Deadline::Progress) when no byte went
/// out or came in for `timeout`.
class NetworkTransport final : public Transport {
public:
    explicit NetworkTransport(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ~NetworkTransport() override;

    [[nodiscard]] QCoro::Task<HttpResponse> send(HttpRequest request) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::chrono::milliseconds m_timeout;
};

/// Aborts every reply of `manager` still running. The manager deletes its
/// replies without a finished() signal, which would leave every coroutine
/// awaiting one suspended for good; aborted, they unwind with an error. A
/// caller that sends again while unwinding is aborted by the next pass.
void abortRepliesInFlight(QNetworkAccessManager &manager);

} // namespace quenli::supabase
