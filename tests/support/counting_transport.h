#pragma once

#include "supabase/transport.h"

#include <functional>
#include <optional>

namespace quenli::testing {

/// The network transport, counting the requests still awaiting their answer,
/// so that a test waits for detached loads and a session ends only once they
/// have completed.
class CountingTransport final : public supabase::Transport {
public:
    [[nodiscard]] QCoro::Task<supabase::HttpResponse> send(supabase::HttpRequest request) override;
    int inFlight() const { return m_inFlight; }
    /// Told of every request before it is sent.
    std::function<void(const supabase::HttpRequest &request)> observe;
    /// When it gives a response, that is the answer and nothing is sent.
    std::function<std::optional<supabase::HttpResponse>(const supabase::HttpRequest &request)> answer;
    /// When it says true, the request goes out and its answer is lost on
    /// the way back: the caller sees a reset connection.
    std::function<bool(const supabase::HttpRequest &request)> loseAnswer;

private:
    supabase::NetworkTransport m_network;
    int m_inFlight = 0;
};

} // namespace quenli::testing
