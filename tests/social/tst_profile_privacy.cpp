#include "tst_profile_privacy.h"

#include "core/errors.h"
#include "models/user.h"
#include "providers/user_cache_notifier.h"
#include "services/role_service.h"
#include "services/server_service.h"
#include "social_fixture.h"
#include "support/text.h"

#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using models::User;
using models::UserStatus;

namespace {

// Everything a profile can show, so that what comes back tells what was hidden.
void setProfile(const Account &account, const QString &privacy, const QString &status)
{
    runTask(admin()
                .from(s(u"users"))
                .update(object({ { s(u"profile_privacy"), privacy }, { s(u"status"), status },
                    { s(u"display_name"), s(u"Shown") }, { s(u"headline"), s(u"Hello") },
                    { s(u"avatar_path"), s(u"avatars/") + account.userId + s(u"/a.png") } }))
                .eq(s(u"id"), account.userId)
                .execute());
}

QHash<QString, User> usersNestedIn(const QList<QJsonObject> &rows, const QString &key, const core::UtcTime &now)
{
    QHash<QString, User> users;
    for (const QJsonObject &row : rows) {
        const User user = User::fromJson(row.value(key).toObject(), now);
        users.insert(user.id, user);
    }
    return users;
}

// A private profile shows its user name alone; a friends-only one shows no
// status or headline to a stranger; nobody else's auth id or rail order shows.
void verifyHidden(const User &user, const Account &account, bool bare)
{
    QCOMPARE(user.username, account.username);
    QVERIFY(user.authId.isEmpty());
    QVERIFY(user.serverOrder.isEmpty());
    QVERIFY(user.statusHidden);
    QCOMPARE(user.status, UserStatus::Offline);
    QVERIFY(!user.headline);
    QCOMPARE(user.displayName, bare ? account.username : s(u"Shown"));
    QCOMPARE(user.avatarPath.has_value(), !bare);
    QCOMPARE(user.lastSeen, user.createdAt);
}

} // namespace

TestProfilePrivacy::TestProfilePrivacy() = default;
TestProfilePrivacy::~TestProfilePrivacy() = default;

void TestProfilePrivacy::initTestCase()
{
    try {
        m_viewer = std::make_unique<Account>(s(u"viewer"));
        m_private = std::make_unique<Account>(s(u"private"));
        m_friend = std::make_unique<Account>(s(u"friend"));
        m_stranger = std::make_unique<Account>(s(u"stranger"));
        m_ghost = std::make_unique<Account>(s(u"ghost"));
        setProfile(*m_private, s(u"private"), s(u"online"));
        setProfile(*m_friend, s(u"friends_only"), s(u"dnd"));
        setProfile(*m_stranger, s(u"friends_only"), s(u"online"));
        setProfile(*m_ghost, s(u"public"), s(u"invisible"));
        runTask(admin()
                    .from(s(u"friendships"))
                    .insert(object({ { s(u"requester_id"), m_viewer->userId }, { s(u"addressee_id"), m_friend->userId },
                        { s(u"status"), s(u"accepted") } }))
                    .execute());
        m_server = createServer(*m_viewer, s(u"Quiet"));
        for (const Account *member : { m_private.get(), m_friend.get(), m_ghost.get() })
            runTask(admin()
                        .from(s(u"server_members"))
                        .insert(object({ { s(u"server_id"), m_server }, { s(u"user_id"), member->userId } }))
                        .execute());
        runTask(admin()
                    .from(s(u"server_bans"))
                    .insert(object({ { s(u"server_id"), m_server }, { s(u"user_id"), m_stranger->userId },
                        { s(u"banned_by"), m_viewer->userId } }))
                    .execute());
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestProfilePrivacy::memberListHidesWhatProfilesHide()
{
    services::ServerService service(m_viewer->client);
    try {
        const QHash<QString, User> members
            = usersNestedIn(runTask(service.fetchMembersWithProfiles(m_server)), s(u"users"), m_viewer->clock.now());
        QCOMPARE(members.size(), 4);
        verifyHidden(members.value(m_private->userId), *m_private, true);

        const User ghost = members.value(m_ghost->userId);
        QCOMPARE(ghost.status, UserStatus::Offline);
        QVERIFY(!ghost.statusHidden);
        QCOMPARE(ghost.headline, std::optional<QString>(s(u"Hello")));
        QVERIFY(ghost.authId.isEmpty());

        const User friendUser = members.value(m_friend->userId);
        QCOMPARE(friendUser.status, UserStatus::Dnd);
        QCOMPARE(friendUser.headline, std::optional<QString>(s(u"Hello")));
        QVERIFY(friendUser.serverOrder.isEmpty());

        // The viewer's own row keeps everything.
        const User self = members.value(m_viewer->userId);
        QVERIFY(!self.authId.isEmpty());
        QCOMPARE(self.serverOrder, QStringList { m_server });
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestProfilePrivacy::banListHidesWhatProfilesHide()
{
    services::RoleService service(m_viewer->client);
    try {
        const QList<QJsonObject> bans = runTask(service.fetchBans(m_server));
        QCOMPARE(bans.size(), 1);
        verifyHidden(
            User::fromJson(bans.first().value(s(u"users")).toObject(), m_viewer->clock.now()), *m_stranger, false);
        QCOMPARE(bans.first().value(s(u"banner")).toObject().value(s(u"username")).toString(), m_viewer->username);
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

// The friends page and the member list fill the user cache; its status
// refresh needs a last-seen time of every row, hidden or not.
void TestProfilePrivacy::userCacheLoadsAndRefreshesHiddenUsers()
{
    providers::UserCacheNotifier cache(m_viewer->client);
    try {
        runTask(cache.fetchMany({ m_private->userId, m_friend->userId, m_stranger->userId, m_ghost->userId }));
        QCOMPARE(cache.read()->size(), 4);
        verifyHidden(*cache.read()->value(m_stranger->userId), *m_stranger, false);
        runTask(admin()
                    .from(s(u"users"))
                    .update(object({ { s(u"status"), s(u"idle") } }))
                    .eq(s(u"id"), m_friend->userId)
                    .execute());
        runTask(cache.refreshStatuses(m_viewer->userId));
        QCOMPARE(cache.read()->value(m_friend->userId)->status, UserStatus::Idle);
        QCOMPARE(cache.read()->value(m_ghost->userId)->status, UserStatus::Offline);
        QCOMPARE(cache.read()->value(m_private->userId)->status, UserStatus::Offline);
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}
