/*
 * Forwards requests to the network transport and counts those in flight, with hooks that watch a
 * request, answer it locally or drop its answer. A locally answered request never enters the
 * count.
 */
#include "support/counting_transport.h"

#include "core/errors.h"

namespace quenli::testing {

QCoro::Task<supabase::HttpResponse> CountingTransport::send(supabase::HttpRequest request)
{
    if (observe)
        observe(request);
    if (answer) {
        if (std::optional<supabase::HttpResponse> given = answer(request))
            co_return *given;
    }
    // Counted down however the wait ends, also when the awaiting coroutine goes.
    ++m_inFlight;
    struct Done {
        int &count;
        ~Done() { --count; }
    } done { m_inFlight };
    // Decided before the send, since the request is moved into it.
    const bool lost = loseAnswer && loseAnswer(request);
    supabase::HttpResponse response = co_await m_network.send(std::move(request));
    if (lost)
        throw core::NetworkError(core::NetworkError::Kind::Socket, QStringLiteral("Connection reset by peer"));
    co_return response;
}

} // namespace quenli::testing
