#include "tst_network_transport.h"

#include "core/errors.h"
#include "supabase/transport.h"
#include "support/coro_test.h"

#include <QTcpServer>
#include <QTest>

#include <memory>

using namespace quenli;

namespace {

struct Outcome {
    bool finished = false;
    bool answered = false;
    bool networkError = false;
};

QCoro::Task<> sendAndRecord(supabase::Transport *transport, supabase::HttpRequest request, Outcome *outcome)
{
    try {
        auto reply = transport->send(std::move(request));
        co_await reply;
        outcome->answered = true;
    } catch (const core::NetworkError &) {
        outcome->networkError = true;
    } catch (...) {
    }
    outcome->finished = true;
}

} // namespace

void TestNetworkTransport::requestInFlightEndsWithTheTransport()
{
    // Accepts the connection and never answers.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    auto transport = std::make_unique<supabase::NetworkTransport>();
    supabase::HttpRequest request;
    request.method = "GET";
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/rest/v1/users").arg(silent.serverPort()));
    Outcome outcome;
    auto task = sendAndRecord(transport.get(), std::move(request), &outcome);
    QVERIFY(testing::waitUntil([&] { return silent.hasPendingConnections(); }));
    QVERIFY(!outcome.finished);

    // A caller still waiting must not be left suspended (and its frames lost).
    transport.reset();
    QVERIFY(outcome.finished);
    QVERIFY(outcome.networkError);
    QVERIFY(!outcome.answered);
}
