/*
 * Holds back each request until the test supplies its outcome, which lets a test choose the order
 * in which replies arrive. A request takes the next index and polls the answer table once a
 * millisecond; answer and fail only write to that table, so the waiting coroutine picks the
 * outcome up on a later tick.
 */
#include "gated_transport.h"

#include "core/errors.h"
#include "support/coro_test.h"

#include <QCoroTimer>

#include <QPointer>
#include <QTimer>

#include <chrono>

namespace quenli::testing {

QCoro::Task<supabase::HttpResponse> GatedTransport::send(supabase::HttpRequest request)
{
    // The transport may be destroyed while a request is suspended, so members are touched after a
    // wait only once this pointer has been checked.
    QPointer<GatedTransport> guard(this);
    const int index = int(m_requests.size());
    m_requests.append(request);
    // Polled: several requests wait at once, and each must see its own answer.
    while (guard && !m_answers.contains(index)) {
        QTimer tick;
        tick.setSingleShot(true);
        tick.start(std::chrono::milliseconds(1));
        co_await tick;
    }
    if (!guard)
        throw core::NetworkError(core::NetworkError::Kind::Other, QStringLiteral("transport gone"));
    const Answer answer = m_answers.value(index);
    if (answer.failed)
        throw core::NetworkError(core::NetworkError::Kind::Socket, QStringLiteral("Connection refused"));
    co_return answer.response;
}

void GatedTransport::answer(int index, int status, const QByteArray &body)
{
    Answer answer;
    answer.response.status = status;
    answer.response.body = body;
    m_answers.insert(index, answer);
}

void GatedTransport::fail(int index)
{
    Answer answer;
    answer.failed = true;
    m_answers.insert(index, answer);
}

QString GatedTransport::target(int index) const
{
    const QUrl &url = m_requests.at(index).url;
    return url.path() + QLatin1Char('?') + url.query(QUrl::FullyDecoded);
}

bool GatedTransport::waitForRequests(int n)
{
    // Gives up after five seconds and returns false, so a request that is never sent fails the
    // test instead of hanging it.
    return waitUntil([&] { return count() >= n; }, 5000);
}

} // namespace quenli::testing
