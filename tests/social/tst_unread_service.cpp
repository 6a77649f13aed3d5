#include "tst_unread_service.h"

#include "core/errors.h"
#include "services/unread_service.h"
#include "social_fixture.h"
#include "support/text.h"

#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using services::UnreadService;

namespace {

void insertAsAdmin(const QString &table, const QJsonObject &row)
{
    runTask(admin().from(table).insert(row).execute());
}

int rowCount(const QString &table, const QString &userId)
{
    return int(runTask(admin().from(table).select().eq(s(u"user_id"), userId).execute()).size());
}

} // namespace

TestUnreadService::TestUnreadService() = default;
TestUnreadService::~TestUnreadService() = default;

void TestUnreadService::initTestCase()
{
    try {
        m_ann = std::make_unique<Account>(s(u"reader"));
        m_bob = std::make_unique<Account>(s(u"writer"));
        m_server = createServer(*m_ann, s(u"Reading"));
        insertAsAdmin(
            s(u"server_members"), object({ { s(u"server_id"), m_server }, { s(u"user_id"), m_bob->userId } }));
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestUnreadService::channelReadMarks()
{
    UnreadService unread(m_ann->client);
    try {
        const QString quiet = createChannel(*m_ann, m_server, s(u"quiet"));
        const QString busy = createChannel(*m_ann, m_server, s(u"busy"));
        insertAsAdmin(s(u"messages"),
            object({ { s(u"channel_id"), busy }, { s(u"user_id"), m_bob->userId }, { s(u"content"), s(u"hi") } }));

        QCOMPARE(runTask(unread.getUnreadChannels(m_ann->userId)), QSet<QString> { busy });
        QVERIFY(!runTask(unread.getChannelLastRead(m_ann->userId, busy)));

        runTask(unread.markChannelRead(m_ann->userId, busy));
        QVERIFY(runTask(unread.getUnreadChannels(m_ann->userId)).isEmpty());
        const auto first = runTask(unread.getChannelLastRead(m_ann->userId, busy));
        QVERIFY(first);
        QVERIFY(qAbs(first->microseconds() - m_ann->clock.now().microseconds()) < 60'000'000);

        // Marking again replaces the time in the one row.
        QTest::qWait(2);
        runTask(unread.markChannelRead(m_ann->userId, busy));
        runTask(unread.markChannelRead(m_ann->userId, quiet));
        QVERIFY(*runTask(unread.getChannelLastRead(m_ann->userId, busy)) > *first);
        QCOMPARE(rowCount(s(u"channel_last_read"), m_ann->userId), 2);
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestUnreadService::dmReadMarks()
{
    UnreadService unread(m_ann->client);
    try {
        QVERIFY(runTask(unread.getUnreadDms(m_ann->userId)).isEmpty());
        insertAsAdmin(s(u"direct_messages"),
            object({ { s(u"sender_id"), m_bob->userId }, { s(u"recipient_id"), m_ann->userId },
                { s(u"content"), s(u"psst") } }));
        QCOMPARE(runTask(unread.getUnreadDms(m_ann->userId)), QSet<QString> { m_bob->userId });
        // Only the recipient has anything unread.
        QVERIFY(runTask(UnreadService(m_bob->client).getUnreadDms(m_bob->userId)).isEmpty());
        QVERIFY(!runTask(unread.getDmLastRead(m_ann->userId, m_bob->userId)));

        runTask(unread.markDmRead(m_ann->userId, m_bob->userId));
        QVERIFY(runTask(unread.getUnreadDms(m_ann->userId)).isEmpty());
        QVERIFY(runTask(unread.getDmLastRead(m_ann->userId, m_bob->userId)));
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestUnreadService::dmLastActivityPerFriend()
{
    try {
        Account me(s(u"active"));
        Account cat(s(u"cat"));
        const auto dm = [](const QString &from, const QString &to, const QString &at) {
            insertAsAdmin(s(u"direct_messages"),
                object({ { s(u"sender_id"), from }, { s(u"recipient_id"), to }, { s(u"content"), s(u"x") },
                    { s(u"created_at"), at } }));
        };
        dm(me.userId, m_bob->userId, s(u"2026-03-01T10:00:00.000001Z"));
        dm(m_bob->userId, me.userId, s(u"2026-03-01T11:00:00.123456Z"));
        dm(cat.userId, me.userId, s(u"2026-02-01T09:00:00Z"));
        dm(m_bob->userId, cat.userId, s(u"2026-04-01T09:00:00Z"));

        const QHash<QString, core::UtcTime> activity = runTask(UnreadService(me.client).getDmLastActivity(me.userId));
        QCOMPARE(activity.size(), 2);
        QCOMPARE(activity.value(m_bob->userId), core::UtcTime::parseIso(s(u"2026-03-01T11:00:00.123456Z")));
        QCOMPARE(activity.value(cat.userId), core::UtcTime::parseIso(s(u"2026-02-01T09:00:00Z")));
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestUnreadService::readMarkOfDeletedChannelIsNoError()
{
    UnreadService unread(m_ann->client);
    try {
        const QString gone = createChannel(*m_ann, m_server, s(u"gone"));
        runTask(m_ann->client.from(s(u"channels")).remove().eq(s(u"id"), gone).execute());
        runTask(unread.markChannelRead(m_ann->userId, gone));
        QVERIFY(!runTask(unread.getChannelLastRead(m_ann->userId, gone)));
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
    // The same fault on a conversation is not swallowed.
    try {
        runTask(unread.markDmRead(m_ann->userId, s(u"00000000-0000-4000-8000-000000000000")));
        QFAIL("a read mark for an unknown user must fail");
    } catch (const core::PostgrestError &error) {
        QCOMPARE(error.code(), s(u"23503"));
    }
}
