#include "tst_notification_settings.h"

#include "core/errors.h"
#include "holders_fixture.h"
#include "social_fixture.h"
#include "support/text.h"

#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using services::NotificationMode;
using services::NotificationModes;

namespace {

QJsonArray settingRows(const QString &table, const QString &userId, const QString &column, const QString &target)
{
    return runTask(admin().from(table).select().eq(s(u"user_id"), userId).eq(column, target).execute());
}

} // namespace

TestNotificationSettings::TestNotificationSettings() = default;
TestNotificationSettings::~TestNotificationSettings() = default;

bool TestNotificationSettings::loadsLanded(Holders &h) const
{
    // The settings stored before the holders were built show once their first loads have landed.
    return h.waitForUser(m_ann->userId) && waitUntil([&] {
        return h.social.channelNotifSettingsProvider.read().contains(m_quietChannel)
            && h.social.serverNotifSettingsProvider.read().contains(m_quietServer)
            && h.social.mutedDmsProvider.read().contains(m_quietFriend);
    });
}

void TestNotificationSettings::initTestCase()
{
    try {
        m_ann = std::make_unique<Account>(s(u"notif"));
        m_server = createServer(*m_ann, s(u"Loud"));
        m_channel = createChannel(*m_ann, m_server);
        m_quietServer = createServer(*m_ann, s(u"Quiet"));
        m_quietChannel = createChannel(*m_ann, m_quietServer);
        m_quietFriend = idOf(runTask(admin()
                                         .from(s(u"users"))
                                         .insert(object({ { s(u"username"), unique(s(u"q")) } }))
                                         .select(s(u"id"))
                                         .single()));
        services::NotificationSettingsService settings(m_ann->client);
        runTask(settings.setChannelMode(m_ann->userId, m_quietChannel, NotificationMode::Muted));
        runTask(settings.setServerMode(m_ann->userId, m_quietServer, NotificationMode::Mentions));
        runTask(settings.toggleDmMute(m_ann->userId, m_quietFriend));
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestNotificationSettings::modesBackToAllLeaveNothing()
{
    Holders h(m_ann->client);
    QVERIFY(loadsLanded(h));
    auto &channels = h.social.channelNotifSettingsProvider;
    auto &servers = h.social.serverNotifSettingsProvider;
    const QString channelTable = s(u"channel_notification_settings");
    const QString serverTable = s(u"server_notification_settings");
    try {
        runTask(channels.get().setMode(m_channel, NotificationMode::Mentions));
        QCOMPARE(channels.read(),
            (NotificationModes {
                { m_quietChannel, NotificationMode::Muted }, { m_channel, NotificationMode::Mentions } }));
        const QJsonArray stored = settingRows(channelTable, m_ann->userId, s(u"channel_id"), m_channel);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().toObject().value(QLatin1String("mode")).toString(), s(u"mentions"));

        runTask(channels.get().setMode(m_channel, NotificationMode::All));
        QVERIFY(!channels.read().contains(m_channel));
        QVERIFY(settingRows(channelTable, m_ann->userId, s(u"channel_id"), m_channel).isEmpty());

        runTask(servers.get().setMode(m_server, NotificationMode::Mentions));
        runTask(servers.get().setMode(m_server, NotificationMode::All));
        QCOMPARE(servers.read(), (NotificationModes { { m_quietServer, NotificationMode::Mentions } }));
        QVERIFY(settingRows(serverTable, m_ann->userId, s(u"server_id"), m_server).isEmpty());
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
    QVERIFY(h.errors.isEmpty());
}

void TestNotificationSettings::mutedTwiceKeepsOneRow()
{
    Holders h(m_ann->client);
    QVERIFY(loadsLanded(h));
    auto &servers = h.social.serverNotifSettingsProvider;
    try {
        runTask(servers.get().setMode(m_server, NotificationMode::Mentions));
        runTask(servers.get().setMode(m_server, NotificationMode::Muted));
        runTask(servers.get().setMode(m_server, NotificationMode::Muted));
        QCOMPARE(servers.read().value(m_server), NotificationMode::Muted);
        const QJsonArray stored
            = settingRows(s(u"server_notification_settings"), m_ann->userId, s(u"server_id"), m_server);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().toObject().value(QLatin1String("mode")).toString(), s(u"muted"));
        runTask(servers.get().setMode(m_server, NotificationMode::All));
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestNotificationSettings::dmMuteToggles()
{
    Holders h(m_ann->client);
    QVERIFY(loadsLanded(h));
    auto &muted = h.social.mutedDmsProvider;
    try {
        Account friendly(s(u"friendly"));
        runTask(muted.get().toggle(friendly.userId));
        QCOMPARE(muted.read(), (QSet<QString> { m_quietFriend, friendly.userId }));
        QCOMPARE(settingRows(s(u"dm_muted"), m_ann->userId, s(u"friend_id"), friendly.userId).size(), 1);

        // A fresh holder reads what was stored.
        Holders again(m_ann->client);
        QVERIFY(loadsLanded(again));
        QCOMPARE(again.social.mutedDmsProvider.read(), (QSet<QString> { m_quietFriend, friendly.userId }));

        runTask(muted.get().toggle(friendly.userId));
        QCOMPARE(muted.read(), QSet<QString> { m_quietFriend });
        QVERIFY(settingRows(s(u"dm_muted"), m_ann->userId, s(u"friend_id"), friendly.userId).isEmpty());
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestNotificationSettings::signedOutChangesNothing()
{
    BackendClient anonymous;
    Holders h(anonymous.client);
    QVERIFY(h.waitForUser(std::nullopt));
    try {
        runTask(h.social.mutedDmsProvider.get().toggle(m_ann->userId));
        runTask(h.social.channelNotifSettingsProvider.get().setMode(m_channel, NotificationMode::Muted));
        runTask(h.social.serverNotifSettingsProvider.get().setMode(m_server, NotificationMode::Muted));
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
    QCOMPARE(anonymous.requests, 0);
    QVERIFY(h.social.mutedDmsProvider.read().isEmpty());
    QVERIFY(h.social.channelNotifSettingsProvider.read().isEmpty());
    QVERIFY(h.social.serverNotifSettingsProvider.read().isEmpty());
}

void TestNotificationSettings::otherUserReplacesEveryState()
{
    try {
        Account first(s(u"first"));
        Account second(s(u"second"));
        const QString other = createChannel(*m_ann, m_server, s(u"other"));
        services::NotificationSettingsService firstSettings(first.client);
        runTask(firstSettings.setChannelMode(first.userId, m_channel, NotificationMode::Mentions));
        runTask(firstSettings.setServerMode(first.userId, m_server, NotificationMode::Muted));
        runTask(firstSettings.toggleDmMute(first.userId, second.userId));
        services::NotificationSettingsService secondSettings(second.client);
        runTask(secondSettings.setChannelMode(second.userId, other, NotificationMode::Muted));
        runTask(secondSettings.setServerMode(second.userId, m_server, NotificationMode::Mentions));
        runTask(secondSettings.toggleDmMute(second.userId, m_ann->userId));

        Holders h(first.client);
        QVERIFY(h.waitForUser(first.userId));
        auto &channels = h.social.channelNotifSettingsProvider;
        auto &servers = h.social.serverNotifSettingsProvider;
        auto &muted = h.social.mutedDmsProvider;
        QVERIFY(waitUntil(
            [&] { return !channels.read().isEmpty() && !servers.read().isEmpty() && !muted.read().isEmpty(); }));
        QCOMPARE(channels.read(), (NotificationModes { { m_channel, NotificationMode::Mentions } }));

        runTask(first.client.auth().signOut());
        QVERIFY(h.waitForUser(std::nullopt));
        QVERIFY(channels.read().isEmpty() && servers.read().isEmpty() && muted.read().isEmpty());

        second.signInOn(first.client);
        QVERIFY(h.waitForUser(second.userId));
        // Every load has landed before the test ends.
        QVERIFY(waitUntil(
            [&] { return !channels.read().isEmpty() && !servers.read().isEmpty() && !muted.read().isEmpty(); }));
        QCOMPARE(channels.read(), (NotificationModes { { other, NotificationMode::Muted } }));
        QCOMPARE(servers.read(), (NotificationModes { { m_server, NotificationMode::Mentions } }));
        QCOMPARE(muted.read(), QSet<QString> { m_ann->userId });
        QVERIFY(h.errors.isEmpty());
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}
