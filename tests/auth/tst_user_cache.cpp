/*
 * Checks how the user cache is filled, merged and refreshed. Tests seed rows locally, queue
 * answers, run an operation and compare the state: an unchanged pointer from state() means that
 * nothing was published. Fetches ask for ids that are missing, while a status refresh asks for the
 * ids already cached, in batches, and applies all answers or none. Several calls take the user's
 * own id, because the local status of that user wins over what the server sends.
 */
#include "tst_user_cache.h"

#include "auth_fixture.h"
#include "core/error_zone.h"
#include "flows/friend_profiles.h"
#include "providers/user_cache_notifier.h"
#include "state/holder.h"
#include "support/text.h"

#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using models::User;
using models::UserStatus;
using providers::UserCacheNotifier;

namespace {

struct CacheFixture {
    CacheFixture()
        : cache(f.client)
    {
    }
    // Disposing in the destructor also covers a failed check, which returns from the test early.
    ~CacheFixture() { cache.dispose(); }

    // Fills the cache under each row's own id without any request, so request counts start at
    // zero.
    void seed(std::initializer_list<QJsonObject> rows)
    {
        for (const QJsonObject &row : rows)
            cache.updateLocal(row.value(u"id").toString(), User::fromJson(row));
    }

    // The cache is built with this fixture's client and must be destroyed before it.
    ClientFixture f;
    UserCacheNotifier cache;
};

} // namespace

void TestUserCache::fetchAsksOnlyForUncachedUsers()
{
    CacheFixture c;
    c.f.transport.on("GET", s(u"id=eq.u1"), 200, jsonBytes(QJsonArray { userRow(s(u"u1")) }));
    QCOMPARE(runTask(c.cache.fetch(s(u"u1")))->username, s(u"name-u1"));
    QCOMPARE(runTask(c.cache.fetch(s(u"u1")))->username, s(u"name-u1"));
    // One answer was queued and one request sent, so the second fetch came from the cache.
    QCOMPARE(c.f.transport.requests().size(), 1);

    // A missing row is not remembered: each fetch asks again.
    c.f.transport.on("GET", s(u"id=eq.ghost"), 200, "[]");
    c.f.transport.on("GET", s(u"id=eq.ghost"), 200, "[]");
    QVERIFY(!runTask(c.cache.fetch(s(u"ghost"))));
    QVERIFY(!runTask(c.cache.fetch(s(u"ghost"))));
    QCOMPARE(c.f.transport.count("GET", s(u"id=eq.ghost")), 2);
    QCOMPARE(c.cache.state()->ids(), QStringList { s(u"u1") });
}

void TestUserCache::fetchManyAsksTogetherForMissingIds()
{
    CacheFixture c;
    c.seed({ userRow(s(u"u1")) });
    const auto before = c.cache.state();
    runTask(c.cache.fetchMany({}));
    runTask(c.cache.fetchMany({ s(u"u1") }));
    QVERIFY(c.f.transport.requests().isEmpty());
    // An empty list and a fully cached one both end without a request and without a new map.
    QCOMPARE(c.cache.state(), before);

    c.f.transport.on("GET", s(u"id=in."), 200, jsonBytes(QJsonArray { userRow(s(u"u2")) }));
    runTask(c.cache.fetchMany({ s(u"u1"), s(u"u2"), s(u"u3") }));
    QCOMPARE(c.f.transport.requests().size(), 1);
    const QString target = targetOf(c.f.transport.requests().at(0));
    // u1 is cached and left out of the filter. u3 is asked for but has no row, so only u2 joins
    // the map.
    QVERIFY2(target.contains(u"u2") && target.contains(u"u3") && !target.contains(u"u1"), qPrintable(target));
    QCOMPARE(c.cache.state()->ids(), (QStringList { s(u"u1"), s(u"u2") }));
}

void TestUserCache::aFriendsListAsksAgainForAFailedUserOnly()
{
    ClientFixture f;
    state::Holder<UserCacheNotifier> cache([&f] { return std::make_unique<UserCacheNotifier>(f.client); });
    int failures = 0;
    core::ErrorZone zone([&failures](std::exception_ptr) { ++failures; });
    flows::FriendProfiles profiles(cache, zone);
    const QSet<QString> friends { s(u"u1"), s(u"ghost") };
    // A request starts as the list asks, before anything is awaited.
    const auto requests = [&f] { return f.transport.requests().size(); };

    // The first request fails: nothing is published, and the next build asks again.
    f.transport.onFailure("GET", s(u"id=in."));
    // The call returns what is cached at once and only starts the request, so the list is empty
    // whether or not an answer will come.
    QVERIFY(profiles.users(friends).isEmpty());
    QCOMPARE(requests(), 1);
    // The failure has to land first: it is what makes the missing users due for another request.
    QTRY_COMPARE(failures, 1);
    f.transport.on("GET", s(u"id=in."), 200, jsonBytes(QJsonArray { userRow(s(u"u1")) }));
    QVERIFY(profiles.users(friends).isEmpty());
    QCOMPARE(requests(), 2);
    // This macro calls users() again and again until the answer lands. The count of two checked
    // below shows that calls made meanwhile start no further request.
    QTRY_COMPARE(profiles.users(friends).keys(), QList<QString> { s(u"u1") });

    // "ghost" was answered without a row: the builds that answer causes ask no more.
    for (int build = 0; build < 3; ++build)
        profiles.users(friends);
    // The list remembers that "ghost" was answered without a row, although a direct fetch() on the
    // cache would ask each time.
    QCOMPARE(requests(), 2);
    cache.get().dispose();
}

// For cached users last_seen decides which row is newer, and only a strictly later one replaces
// the entry. The own row is skipped whatever its time.
void TestUserCache::bulkUpdateReplacesOnlyOnLaterLastSeen()
{
    CacheFixture c;
    const QString t0 = s(u"2026-01-01T10:00:00.000001Z");
    c.seed({ userRow(s(u"me"), t0), userRow(s(u"u1"), t0) });
    const auto before = c.cache.state();

    QJsonObject same = userRow(s(u"u1"), t0, s(u"dnd"));
    QJsonObject ownLater = userRow(s(u"me"), s(u"2026-01-02T00:00:00Z"), s(u"dnd"));
    c.cache.bulkUpdateFromJson({ same, ownLater }, s(u"me"));
    // Neither row is taken: u1 has an equal time, and "me" is a day newer but is the own user. The
    // map is therefore not even replaced by an equal copy.
    QCOMPARE(c.cache.state(), before);

    // One microsecond later counts.
    QJsonObject later = userRow(s(u"u1"), s(u"2026-01-01T10:00:00.000002Z"), s(u"dnd"));
    // u9 is not cached yet, so it is added without a comparison of times.
    c.cache.bulkUpdateFromJson({ later, userRow(s(u"u9")) }, s(u"me"));
    QVERIFY(c.cache.state() != before);
    QCOMPARE(c.cache.state()->ids(), (QStringList { s(u"me"), s(u"u1"), s(u"u9") }));
    QCOMPARE(c.cache.state()->value(s(u"u1"))->status, UserStatus::Dnd);
    QCOMPARE(c.cache.state()->value(s(u"me"))->status, UserStatus::Online);
}

// Unlike the bulk update, a single row is applied even when last_seen is equal. For the own user
// everything but the status is taken: the name changes while dnd stays, although the row says
// offline.
void TestUserCache::updateFromJsonKeepsOwnStatus()
{
    CacheFixture c;
    c.seed({ userRow(s(u"me"), s(u"2026-01-01T10:00:00Z"), s(u"dnd")),
        userRow(s(u"u1"), s(u"2026-01-01T10:00:00Z"), s(u"dnd")) });
    QJsonObject own = userRow(s(u"me"), s(u"2026-01-01T10:00:00Z"), s(u"offline"));
    own.insert(s(u"display_name"), s(u"New name"));
    c.cache.updateFromJson(own, s(u"me"));
    c.cache.updateFromJson(userRow(s(u"u1"), s(u"2026-01-01T10:00:00Z"), s(u"offline")), s(u"me"));

    QCOMPARE(c.cache.state()->value(s(u"me"))->status, UserStatus::Dnd);
    QCOMPARE(c.cache.state()->value(s(u"me"))->displayName, s(u"New name"));
    QCOMPARE(c.cache.state()->value(s(u"u1"))->status, UserStatus::Offline);
}

void TestUserCache::refreshStatusesUpdatesAllButSkipped()
{
    CacheFixture c;
    // A user with a null status takes part in the refresh like the others and must still be marked
    // as hidden after it.
    QJsonObject hidden = userRow(s(u"u2"));
    hidden.insert(s(u"status"), QJsonValue::Null);
    c.seed({ userRow(s(u"me")), userRow(s(u"u1")), hidden });
    // Answers for three users: a plain change, a status name that is unknown, and "gone", which is
    // not cached and must not be added by a refresh.
    c.f.transport.on("GET", s(u"id=in."), 200,
        jsonBytes(QJsonArray { QJsonObject { { s(u"id"), s(u"u1") }, { s(u"status"), s(u"idle") },
                                   { s(u"last_seen"), s(u"2026-01-03T00:00:00Z") } },
            QJsonObject { { s(u"id"), s(u"u2") }, { s(u"status"), s(u"sleeping") },
                { s(u"last_seen"), s(u"2026-01-03T00:00:00Z") } },
            QJsonObject { { s(u"id"), s(u"gone") }, { s(u"status"), s(u"online") },
                { s(u"last_seen"), s(u"2026-01-03T00:00:00Z") } } }));

    runTask(c.cache.refreshStatuses(s(u"me")));

    const QString target = targetOf(c.f.transport.requests().at(0));
    // This looks for the letters "me" in the whole request target, so a requested column such as
    // username would also make it fail.
    QVERIFY2(!target.contains(u"me") && target.contains(u"u1"), qPrintable(target));
    const auto &map = *c.cache.state();
    QCOMPARE(map.ids(), (QStringList { s(u"me"), s(u"u1"), s(u"u2") }));
    QCOMPARE(map.value(s(u"u1"))->status, UserStatus::Idle);
    QCOMPARE(map.value(s(u"u1"))->lastSeen, core::UtcTime::parseIso(s(u"2026-01-03T00:00:00Z")));
    QCOMPARE(map.value(s(u"u2"))->status, UserStatus::Offline);
    QVERIFY(map.value(s(u"u2"))->statusHidden);
    QCOMPARE(map.value(s(u"me"))->status, UserStatus::Online);
}

// A refresh can fail in two ways, by an answer that cannot be read and by a failed request. Both
// leave the map alone and end in one log line, not in an exception.
void TestUserCache::refreshStatusesIsAllOrNothing()
{
    CacheFixture c;
    c.seed({ userRow(s(u"u1")), userRow(s(u"u2")) });
    const auto before = c.cache.state();
    // The first entry is valid, but the null last_seen of the second spoils the whole answer, so
    // u1 does not turn idle either.
    c.f.transport.on("GET", s(u"id=in."), 200,
        jsonBytes(QJsonArray { QJsonObject { { s(u"id"), s(u"u1") }, { s(u"status"), s(u"idle") },
                                   { s(u"last_seen"), s(u"2026-01-03T00:00:00Z") } },
            QJsonObject {
                { s(u"id"), s(u"u2") }, { s(u"status"), s(u"idle") }, { s(u"last_seen"), QJsonValue::Null } } }));
    c.f.transport.onFailure("GET", s(u"id=in."));

    debugLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
    runTask(c.cache.refreshStatuses({}));
    runTask(c.cache.refreshStatuses({}));
    // Restored before the checks, since a failed one returns at once and would leave the handler
    // installed.
    qInstallMessageHandler(previous);

    QCOMPARE(c.cache.state(), before);
    QCOMPARE(debugLines.size(), 2);
    for (const QString &line : std::as_const(debugLines))
        QVERIFY2(line.startsWith(u"UserCacheNotifier: refreshStatuses failed: "), qPrintable(line));
}

void TestUserCache::refreshStatusesAsksInBatches_data()
{
    QTest::addColumn<bool>("secondBatchFails");
    QTest::newRow("all answered") << false;
    QTest::newRow("second batch fails: nothing changes") << true;
}

void TestUserCache::refreshStatusesAsksInBatches()
{
    QFETCH(bool, secondBatchFails);
    CacheFixture c;
    QStringList ids;
    for (int i = 0; i < 250; ++i) {
        // Padding to three digits makes alphabetical and numeric order agree, from u000 to u249.
        // Without it "u10" would sort before "u2" and the batches would not match the slices
        // below.
        ids.append(QStringLiteral("u%1").arg(i, 3, 10, QLatin1Char('0')));
        c.seed({ userRow(ids.last()) });
    }
    const auto before = c.cache.state();
    auto answer = [](const QStringList &batch) {
        QJsonArray rows;
        for (const QString &id : batch)
            rows.append(QJsonObject {
                { s(u"id"), id }, { s(u"status"), s(u"idle") }, { s(u"last_seen"), s(u"2026-01-03T00:00:00Z") } });
        return jsonBytes(rows);
    };
    // The three answers share one filter and are used in the order queued, so each must fit its
    // batch: 250 ids make 100, 100 and 50.
    c.f.transport.on("GET", s(u"id=in."), 200, answer(ids.mid(0, 100)));
    if (secondBatchFails)
        c.f.transport.onFailure("GET", s(u"id=in."));
    else
        c.f.transport.on("GET", s(u"id=in."), 200, answer(ids.mid(100, 100)));
    c.f.transport.on("GET", s(u"id=in."), 200, answer(ids.mid(200)));

    // No own id is given, so nobody is skipped and all 250 are asked for.
    runTask(c.cache.refreshStatuses({}));

    if (secondBatchFails) {
        // The refresh stops at the failed batch, leaving the third answer unused. The hundred rows
        // already received are dropped as well, so results may be published only after the last
        // batch.
        QCOMPARE(c.f.transport.requests().size(), 2);
        QCOMPARE(c.cache.state(), before);
        return;
    }
    QCOMPARE(c.f.transport.requests().size(), 3);
    QStringList asked;
    for (const auto &request : c.f.transport.requests()) {
        const QString target = targetOf(request);
        const qsizetype at = target.indexOf(u"id=in.(");
        QVERIFY2(at >= 0, qPrintable(target));
        // The marker is 7 characters long, so the list starts 7 after it. With the marker at 10
        // and the bracket at 30, this takes 13 characters from position 17.
        const QString list = target.mid(at + 7, target.indexOf(u')', at) - at - 7);
        const QStringList batch = list.split(u',');
        QVERIFY2(batch.size() <= 100, qPrintable(target));
        // The ids are sent in quotes, which are percent-encoded in the target: %22u000%22 becomes
        // u000.
        for (const QString &quoted : batch)
            asked.append(QString(quoted).remove(QStringLiteral("%22")));
    }
    // Comparing the joined batches with the full list shows that no id is missing, repeated or out
    // of order.
    QCOMPARE(asked, ids);
    for (const QString &id : std::as_const(ids))
        QCOMPARE(c.cache.state()->value(id)->status, UserStatus::Idle);
}
