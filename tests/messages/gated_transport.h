#pragma once

#include "supabase/transport.h"

#include <QHash>
#include <QList>
#include <QObject>

namespace quenli::testing {

/// A transport whose requests wait until the test answers each one, in any
/// order, so that replies can overtake each other.
class GatedTransport final : public QObject, public supabase::Transport {
public:
    [[nodiscard]] QCoro::Task<supabase::HttpResponse> send(supabase::HttpRequest request) override;

    /// Answers request `index` (counted from 0 in sending order).
    void answer(int index, int status, const QByteArray &body);
    /// Answers request `index` with a JSON body and status 200.
    void answerJson(int index, const QByteArray &body) { answer(index, 200, body); }
    /// Fails request `index` as a lost connection.
    void fail(int index);

    int count() const { return int(m_requests.size()); }
    /// "path?query" of request `index`, decoded for reading.
    QString target(int index) const;
    const supabase::HttpRequest &request(int index) const { return m_requests.at(index); }
    /// Waits until `n` requests were sent.
    bool waitForRequests(int n);

private:
    struct Answer {
        supabase::HttpResponse response;
        bool failed = false;
    };
    QList<supabase::HttpRequest> m_requests;
    QHash<int, Answer> m_answers;
};

} // namespace quenli::testing
