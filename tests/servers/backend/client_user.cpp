/*
 * Builds a signed-in user on the client's own application context, with fakes for the platform and
 * a transport that counts open requests. The constructor sets up the context and session, signs up
 * and waits for the profile; openFlow() adds the main screen's state on request. Teardown drops
 * that state first, then waits for requests still running.
 */
#include "client_user.h"

#include "supabase/auth_client.h"
#include "supabase/realtime_client.h"
#include "support/backend_main.h"
#include "support/coro_test.h"

#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <stdexcept>

namespace quenli::testing {

ClientUser::ClientUser(const QString &stem, module::AppContext::Options options, QUrl url)
{
    if (url.isEmpty())
        url = backend().url();
    // Preferences go to a temporary directory of this user, so several users in one test do not
    // share settings.
    options.preferencesPath = prefsDir.filePath(QStringLiteral("prefs.json"));
    context = std::make_unique<module::AppContext>(fakes.services, options);
    context->errorZone().setHandler([this](std::exception_ptr error) { errors.append(error); });
    auto counting = std::make_unique<CountingTransport>();
    // The plain pointer is taken before ownership moves into the session, and so is the session's
    // own below. Both are valid only as long as the context keeps them.
    transport = counting.get();
    auto owned
        = std::make_unique<module::BackendSession>(*context, supabase::ClientOptions { url, backend().anonKey() },
            std::move(counting), std::make_unique<supabase::InMemorySecretStore>());
    session = owned.get();
    context->setBackend(std::move(owned));
    connectivity = std::make_unique<shell::ConnectivityNotifier>(&fakes.connectivity);

    runTask(session->client().initialize());
    username = unique(stem);
    QJsonObject metadata;
    metadata.insert(QStringLiteral("username"), username);
    runTask(session->client().auth().signUp(
        username.toLower() + QStringLiteral("@example.com"), QStringLiteral("correct horse 1"), metadata));
    session->auth().currentUserProvider.get();
    if (!waitUntil([this] { return session->auth().currentUserProvider.read() != nullptr; }))
        throw std::runtime_error("the profile of a new account did not load");
}

ClientUser::~ClientUser()
{
    // The flow holds references to the session and the connectivity notifier, so it has to go
    // before either.
    flow.reset();
    // Answers still on their way would resume into a session that is gone.
    settle();
    session->client().realtime().removeAllChannels();
}

bool ClientUser::settle() const
{
    return waitUntilQuiet([this] { return transport->inFlight() > 0; });
}

QString ClientUser::id() const
{
    return session->auth().currentUserProvider.read()->id;
}

flows::DashboardFlow &ClientUser::openFlow()
{
    // Set before the flow is built, so that it starts out in a window the user is looking at.
    fakes.window.visible = true;
    fakes.window.focused = true;
    flow = std::make_unique<flows::DashboardFlow>(flows::DashboardDeps { .backend = *session,
        .window = fakes.window,
        .connectivity = *connectivity,
        .preferences = context->preferences(),
        .zone = context->errorZone(),
        .clock = context->clock(),
        .timings = context->timings(),
        .updates = nullptr,
        .updatePrompt = nullptr,
        .lifecycle = &fakes.lifecycle });
    flow->firstFrameDrawn();
    return *flow;
}

bool ClientUser::joined(const QString &channel) const
{
    const auto channels = session->client().realtime().channels();
    return std::any_of(channels.cbegin(), channels.cend(),
        [&](supabase::RealtimeChannel *c) { return c->name() == channel && c->isJoined(); });
}

QString newInviteCode()
{
    // 55 characters, without the easily confused I, O, i, l, o, 0 and 1. bounded() excludes its
    // upper limit, so the index stays within 0 to 54.
    static const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789");
    QString code;
    for (int i = 0; i < 8; ++i)
        code.append(alphabet.at(QRandomGenerator::global()->bounded(alphabet.size())));
    return code;
}

} // namespace quenli::testing
