// The Linux client beside the Windows client in its Wine run: signs in, says
// "subscribed" once the messages feed is joined, and ends with 0 when a
// message with the given text arrives over it (1 on a failure or timeout).
// Usage: windows_client_peer URL ANON_KEY EMAIL PASSWORD TEXT
#include "core/clock.h"
#include "core/errors.h"
#include "supabase/auth_client.h"
#include "supabase/realtime_client.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "supabase/transport.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace quenli;
using namespace quenli::supabase;

namespace {

// The strings are taken by value so that they live in the coroutine frame across each co_await.
// The client is only a reference and must outlive the coroutine.
QCoro::Task<> listen(SupabaseClient &client, QString email, QString password, QString text)
{
    try {
        co_await client.initialize();
        co_await client.auth().signInWithPassword(email, password);
    } catch (...) {
        // No caller awaits the task's result, so a failed sign-in is reported here and turned into
        // the exit code.
        std::fprintf(stderr, "peer: %s\n", qPrintable(core::describeException(std::current_exception())));
        QCoreApplication::exit(1);
        co_return;
    }
    RealtimeChannel *channel = client.realtime().channel(QStringLiteral("messages-peer"));
    // The handler is registered before subscribe() so that it is in place when the feed joins.
    channel->onPostgresChanges(
        ChangeEvent::Insert, QStringLiteral("messages"), std::nullopt, [text](const ChangePayload &change) {
            const QString content = change.record.value(QLatin1String("content")).toString();
            std::printf("peer: message \"%s\"\n", qPrintable(content));
            // Stdout into a pipe is block buffered, so without the flush a waiting script would
            // see the line late.
            std::fflush(stdout);
            // Inserts with other text are printed and the wait goes on; the match is exact and
            // case-sensitive.
            if (content == text)
                QCoreApplication::exit(0);
        });
    channel->subscribe([](const ChannelStatusEvent &event) {
        if (event.status == ChannelStatus::Subscribed) {
            std::printf("subscribed\n");
            std::fflush(stdout);
        } else if (event.status != ChannelStatus::Closed) {
            // A feed error is only logged; the process keeps running until a match or the timer in
            // main() ends it.
            std::fprintf(stderr, "peer: the feed failed: %s\n", qPrintable(event.error));
        }
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Six counts the program name plus five arguments; code 2 sets wrong usage apart from a failed
    // run's 1.
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: windows_client_peer URL ANON_KEY EMAIL PASSWORD TEXT\n");
        return 2;
    }
    // Locals are destroyed in reverse order, so the client goes before the transport, store and
    // clock it was given.
    NetworkTransport transport;
    InMemorySecretStore store;
    core::SystemClock clock;
    SupabaseClient client(ClientOptions { QUrl(args.at(1)), args.at(2) }, transport, store, clock);
    // The coroutine starts at once and runs to its first suspension; app.exec() then drives the
    // rest.
    [[maybe_unused]] QCoro::Task<> task = listen(client, args.at(3), args.at(4), args.at(5));
    QTimer::singleShot(std::chrono::minutes(3), &app, [] {
        std::fprintf(stderr, "peer: no such message within 3 minutes\n");
        QCoreApplication::exit(1);
    });
    return app.exec();
}
