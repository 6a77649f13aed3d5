/*
 * Assembles an application context and a backend session on a fake transport, a fake real-time
 * server and in-memory secrets. Ownership of the transport and the secret store moves into the
 * session and that of the session into the context, while the fixture keeps raw pointers for
 * scripting them. signIn() does not go through a login: it stores a session, lets the client
 * restore it and waits for the profile. On destruction, outstanding requests are drained while all
 * of these objects still exist.
 */
#include "support/session_fixture.h"

#include "providers/backend_client.h"
#include "supabase/session.h"
#include "support/coro_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <stdexcept>

namespace quenli::testing {

QByteArray body(const QJsonValue &value)
{
    // Anything that is not an array is taken as an object, so a plain number or string comes out
    // as "{}".
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

QJsonObject userRow(const QString &id, const QString &name)
{
    // Id "me" gets auth_id "u-1", the account signIn() restores; another id such as "bob" gets
    // "a-bob".
    return QJsonObject { { s(u"id"), id }, { s(u"auth_id"), id == s(u"me") ? s(u"u-1") : s(u"a-") + id },
        { s(u"username"), name }, { s(u"display_name"), name }, { s(u"status"), s(u"online") },
        { s(u"last_seen"), s(u"2026-01-01T00:00:00Z") }, { s(u"created_at"), s(u"2025-01-01T00:00:00Z") } };
}

SessionFixture::SessionFixture(core::Timings timings, std::unique_ptr<media::MediaEngine> media)
{
    // Listens before baseUrl() is read for the client options below.
    realtime.listen();
    timings.realtimeBackoffUnit = std::chrono::milliseconds(5);
    module::AppContext::Options options;
    options.preferencesPath = dir.filePath(s(u"prefs.json"));
    options.timings = timings;
    options.clock = clock;
    context = std::make_unique<module::AppContext>(fakes.services, options);
    context->errorZone().setHandler([this](std::exception_ptr error) { errors.append(error); });
    auto fakeTransport = std::make_unique<FakeTransport>();
    // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
    transport = fakeTransport.get();
    auto store = std::make_unique<supabase::InMemorySecretStore>();
    secrets = store.get();
    auto session = std::make_unique<module::BackendSession>(*context,
        supabase::ClientOptions { realtime.baseUrl(), s(u"anon-key") }, std::move(fakeTransport), std::move(store),
        std::move(media));
    backend = session.get();
    context->setBackend(std::move(session));
    connectivity = std::make_unique<shell::ConnectivityNotifier>(&fakes.connectivity);
    transport->answerEverything(200, "[]");
}

SessionFixture::~SessionFixture()
{
    endDetachedWork();
}

void SessionFixture::endDetachedWork()
{
    // Held requests are let go first, as the wait below is for the in-flight count to drop.
    transport->release();
    waitUntilQuiet([this] { return transport->inFlight() > 0; });
}

void SessionFixture::signIn(const QJsonObject &profile)
{
    // The expiry is in seconds and counted from the fixture's manual clock, not the system's: at
    // its initial 1767225600 it becomes 1767229200, an hour ahead.
    const QByteArray answer = QByteArray("{\"access_token\":\"access\",\"refresh_token\":\"refresh\","
                                         "\"token_type\":\"bearer\",\"expires_in\":3600,\"expires_at\":")
        + QByteArray::number(clock->now().microseconds() / 1'000'000 + 3600)
        + QByteArray(",\"user\":{\"id\":\"u-1\",\"email\":\"me@example.com\"}}");
    const auto session = supabase::Session::fromStored(QJsonDocument::fromJson(answer).object());
    // The session must be in the store, under the client's own key, before
    // initializeBackendClient() runs.
    runTask(secrets->write(backend->client().storageKey(),
        QString::fromUtf8(QJsonDocument(session->toJson()).toJson(QJsonDocument::Compact))));
    transport->always("GET", s(u"auth_id=eq.u-1"), 200, body(QJsonArray { profile }));
    runTask(providers::initializeBackendClient(backend->client()));
    backend->auth().currentUserProvider.get();
    // A null profile counts as not loaded yet. Giving up throws, so the test does not go on half
    // signed in.
    if (!waitUntil([this] { return backend->auth().currentUserProvider.read() != nullptr; }))
        throw std::runtime_error("the profile did not load");
    settle();
}

void SessionFixture::settle()
{
    QVERIFY(waitUntilQuiet());
}

flows::DashboardDeps SessionFixture::deps()
{
    // The result points into the fixture's fakes and must not outlive it.
    return flows::DashboardDeps { .backend = *backend,
        .window = fakes.window,
        .connectivity = *connectivity,
        .preferences = context->preferences(),
        .zone = context->errorZone(),
        .clock = *clock,
        .timings = context->timings(),
        .updates = nullptr,
        .updatePrompt = nullptr,
        .lifecycle = &fakes.lifecycle,
        .files = &fakes.files };
}

} // namespace quenli::testing
