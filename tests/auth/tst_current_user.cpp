/*
 * Runs the sign-in state kept by AuthProviders against a scripted transport. Each test queues its
 * answers, initializes the backend client, calls start() and then reads the providers while the
 * event loop turns. The stored session and the profile row share the account id "u-1", which is
 * how a profile request meets its queued row. Errors raised on the way collect in a list owned by
 * the fixture, so a test can require none or an exact number.
 */
#include "tst_current_user.h"

#include "auth_fixture.h"
#include "core/error_zone.h"
#include "core/errors.h"
#include "providers/auth_providers.h"
#include "providers/backend_client.h"
#include "state/verbs.h"
#include "support/text.h"

#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using providers::AuthProviders;

namespace {

// The session of tokenAnswer() belongs to account "u-1".
const QString kProfile = QStringLiteral("auth_id=eq.u-1");

// The account id and the row id differ: the profile is requested by auth_id "u-1", but the user is
// cached under "me".
QByteArray ownRow()
{
    QJsonObject row = userRow(s(u"me"));
    row.insert(s(u"auth_id"), s(u"u-1"));
    return jsonBytes(QJsonArray { row });
}

// The providers exist only after start(), so a test can store a session and queue answers before
// anything is read.
struct StartFixture {
    StartFixture()
        : zone([this](std::exception_ptr error) { errors.append(error); })
    {
    }
    void start() { providers = std::make_unique<AuthProviders>(f.client, zone); }

    // Order matters here: members are destroyed in reverse, so the providers go before the zone
    // and client they were built with, and the error list outlives the zone whose callback appends
    // to it.
    ClientFixture f;
    QList<std::exception_ptr> errors;
    core::ErrorZone zone;
    std::unique_ptr<AuthProviders> providers;
};

} // namespace

void TestCurrentUser::startWithoutSessionClearsLoadingNextTurn()
{
    StartFixture t;
    runTask(providers::initializeBackendClient(t.f.client));
    t.start();
    QVERIFY(!t.providers->currentUserProvider.read());
    // Even with no session to look up, loading is still set right after this first read; it drops
    // only once the event loop has run.
    QVERIFY(t.providers->authLoadingProvider.read());
    QVERIFY(waitUntil([&] { return !t.providers->authLoadingProvider.read(); }));
    QVERIFY(!t.providers->isAuthenticatedProvider.read());
    QVERIFY(t.f.transport.requests().isEmpty());
    QVERIFY(t.errors.isEmpty());
}

void TestCurrentUser::startWithStoredSessionShowsUserAfterFetch()
{
    StartFixture t;
    t.f.storeSession(s(u"access"), s(u"refresh"), kStartSeconds + 3600);
    // Holding the answers freezes the state in between: the account is already known from the
    // session, while the user is absent and loading is set.
    t.f.transport.hold();
    // The replayed initial session and the first load both fetch.
    t.f.transport.on("GET", kProfile, 200, ownRow());
    t.f.transport.on("GET", kProfile, 200, ownRow());

    runTask(providers::initializeBackendClient(t.f.client));
    t.start();
    QCOMPARE(t.providers->authServiceProvider.get().currentAuthUser()->id(), s(u"u-1"));
    QVERIFY(t.providers->authLoadingProvider.read());
    QVERIFY(!t.providers->currentUserProvider.read());

    t.f.transport.release();
    QVERIFY(waitUntil([&] { return !t.providers->authLoadingProvider.read(); }));
    QVERIFY(t.providers->currentUserProvider.read());
    QCOMPARE(t.providers->currentUserProvider.read()->username, s(u"name-me"));
    QVERIFY(t.providers->isAuthenticatedProvider.read());
    QVERIFY(t.providers->userCacheProvider.read()->contains(s(u"me")));
    QVERIFY(t.errors.isEmpty());
}

void TestCurrentUser::failedProfileFetchStillClearsLoading()
{
    StartFixture t;
    t.f.storeSession(s(u"access"), s(u"refresh"), kStartSeconds + 3600);
    // One failure for each of the two start-up fetches. Both reach the zone, so the wait below
    // needs two errors as well as a cleared loading flag.
    t.f.transport.onFailure("GET", kProfile);
    t.f.transport.onFailure("GET", kProfile);

    runTask(providers::initializeBackendClient(t.f.client));
    t.start();
    // The routes read the authentication holder first; that starts the current user.
    QVERIFY(!t.providers->isAuthenticatedProvider.read());
    QVERIFY(waitUntil([&] { return !t.providers->authLoadingProvider.read() && t.errors.size() == 2; }));
    QVERIFY(!t.providers->currentUserProvider.read());
    QVERIFY(!t.providers->isAuthenticatedProvider.read());
    QVERIFY_THROWS_EXCEPTION(core::NetworkError, std::rethrow_exception(t.errors.at(0)));
}

void TestCurrentUser::everySessionEventPublishesNewUser()
{
    StartFixture t;
    t.f.storeSession(s(u"access"), s(u"refresh"), kStartSeconds + 3600);
    // Two rows serve the start-up and the third serves the token refresh, so one unused answer
    // marks the end of the start-up.
    for (int i = 0; i < 3; ++i)
        t.f.transport.on("GET", kProfile, 200, ownRow());
    runTask(providers::initializeBackendClient(t.f.client));
    t.start();

    QObject context;
    QList<std::shared_ptr<const models::User>> users;
    QList<bool> authenticated;
    state::watch(&context, t.providers->currentUserProvider,
        [&](const std::shared_ptr<const models::User> &user) { users.append(user); });
    state::watch(&context, t.providers->isAuthenticatedProvider, [&](bool value) { authenticated.append(value); });
    // Both start-up fetches have landed.
    QVERIFY(waitUntil([&] { return t.f.transport.unused().size() == 1 && !t.providers->authLoadingProvider.read(); }));
    QVERIFY(waitUntilQuiet());
    // Holding this pointer keeps the first user alive, so its address cannot be reused and the
    // identity check after the refresh is reliable.
    const auto first = t.providers->currentUserProvider.read();
    QVERIFY(first);

    // A token refresh: the same row, a new object; the signed-in flag stays put.
    t.f.transport.on("POST", s(u"grant_type=refresh_token"), 200,
        tokenAnswer(s(u"access-2"), s(u"refresh-2"), kStartSeconds + 7200));
    runTask(t.f.client.auth().setSession(s(u"refresh")));
    QVERIFY(waitUntil([&] { return users.last() && users.last() != first; }));
    QCOMPARE(*users.last(), *first);

    t.f.transport.on("POST", s(u"logout"), 204);
    runTask(t.providers->authServiceProvider.get().signOut());
    QVERIFY(waitUntil([&] { return !users.last(); }));
    QVERIFY(waitUntil([&] { return authenticated.size() == 3; }));
    // False on subscribing, true after the profile arrives, false after signing out; the refresh
    // adds no entry because the flag did not change.
    QCOMPARE(authenticated, (QList<bool> { false, true, false }));
    QVERIFY(t.errors.isEmpty());
}
