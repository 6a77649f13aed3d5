/*
 * Checks InviteService against the backend: the shape of codes, the making, listing and expiry of
 * invites, their lookup, and joining a server with one. The slots share one server, whose owner
 * makes the invites; the guest only looks them up and never joins, while slots that need a new
 * member sign up their own. Slots run in declaration order, and invites and members stay behind on
 * the server, so exact lists are compared only in the first slot that creates any. Refusals come
 * in two kinds: PlainError from the service's own checks and PostgrestError for the banned user.
 */
#include "tst_invite_service.h"

#include "core/errors.h"
#include "services/invite_service.h"
#include "social_fixture.h"
#include "support/text.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using services::InviteService;

namespace {

// Keeps the order of the list, so comparing the codes also checks how the invites were sorted.
QStringList codesOf(const QList<models::ServerInvite> &invites)
{
    QStringList codes;
    for (const models::ServerInvite &invite : invites)
        codes.append(invite.code);
    return codes;
}

// Asks through the service-key client, so that row rules cannot hide a membership and make it look
// absent. No row gives an empty optional, hence false.
bool isMember(const QString &serverId, const QString &userId)
{
    return runTask(admin()
                       .from(s(u"server_members"))
                       .select(s(u"id"))
                       .eq(s(u"server_id"), serverId)
                       .eq(s(u"user_id"), userId)
                       .maybeSingle())
        .has_value();
}

} // namespace

TestInviteService::TestInviteService() = default;
TestInviteService::~TestInviteService() = default;

void TestInviteService::initTestCase()
{
    try {
        m_owner = std::make_unique<Account>(s(u"owner"));
        m_guest = std::make_unique<Account>(s(u"guest"));
        // createServer also enters the owner as a member, which the "already a member" refusal
        // depends on.
        m_server = createServer(*m_owner, s(u"Invites"));
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestInviteService::codesUseTheAlphabet()
{
    // The pattern refuses the look-alikes I, O, l, o, 0 and 1, and any length other than 8.
    const QRegularExpression shape(s(u"^[A-HJ-NP-Za-km-np-z2-9]{8}$"));
    QSet<QChar> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString code = services::generateInviteCode();
        QVERIFY2(shape.match(code).hasMatch(), qPrintable(code));
        for (const QChar c : code)
            seen.insert(c);
    }
    // 16000 draws leave no character of the 55 out unless some cannot be drawn.
    QCOMPARE(seen.size(), 55);
}

// Compares whole lists, so it must run before other slots leave invites on the shared server.
void TestInviteService::createdInvitesAndTheirLists()
{
    InviteService invites(m_owner->client);
    try {
        const models::ServerInvite lasting = runTask(invites.createInvite(m_owner->userId, std::nullopt, m_server));
        QVERIFY(!lasting.expiresAt);
        QVERIFY(!lasting.recipientId);
        // Reads the stored row itself, since an empty expiresAt on the returned invite does not
        // show what was written.
        const QJsonObject stored
            = runTask(admin().from(s(u"server_invites")).select().eq(s(u"id"), lasting.id).single());
        // A missing key would give an undefined value, for which isNull() is false, so the column
        // has to be present and null.
        QVERIFY(stored.value(QLatin1String("expires_at")).isNull());

        const core::UtcTime now = m_owner->clock.now();
        const models::ServerInvite hour
            = runTask(invites.createInvite(m_owner->userId, std::chrono::hours(1), m_server));
        QVERIFY(hour.expiresAt);
        // One hour is 3'600'000 ms. The margin of 60'000'000 microseconds, one minute either way,
        // absorbs the time of the requests and a small difference between clocks.
        QVERIFY(qAbs(hour.expiresAt->microseconds() - now.addMilliseconds(3'600'000).microseconds()) < 60'000'000);

        const models::ServerInvite direct
            = runTask(invites.createDirectInvite(m_owner->userId, m_guest->userId, m_server));
        QCOMPARE(direct.recipientId, std::optional<QString>(m_guest->userId));
        // 604'800'000'000 microseconds. The first factor is a qint64 because the product would
        // overflow a 32-bit int.
        const qint64 week = qint64(7) * 24 * 3600 * 1'000'000;
        QVERIFY(qAbs(direct.expiresAt->microseconds() - now.microseconds() - week) < 60'000'000);

        // Newest first, each in its own list.
        QCOMPARE(codesOf(runTask(invites.fetchGeneralInvites(m_server))), (QStringList { hour.code, lasting.code }));
        QCOMPARE(codesOf(runTask(invites.fetchDirectInvites(m_server))), QStringList { direct.code });

        // One invite of each kind is expired: the general list keeps the lasting one, and the
        // direct list becomes empty.
        runTask(invites.expireInvite(hour.id));
        runTask(invites.expireInvite(direct.id));
        QCOMPARE(codesOf(runTask(invites.fetchGeneralInvites(m_server))), QStringList { lasting.code });
        QVERIFY(runTask(invites.fetchDirectInvites(m_server)).isEmpty());
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestInviteService::lookupTrimsButKeepsCase()
{
    InviteService owner(m_owner->client);
    InviteService guest(m_guest->client);
    try {
        const models::ServerInvite invite = runTask(owner.createInvite(m_owner->userId, std::nullopt, m_server));
        // A non-member finds the code, typed with blanks around it.
        const auto found = runTask(guest.lookupInvite(s(u"  ") + invite.code + s(u"\t\n")));
        QVERIFY(found);
        QCOMPARE(*found, invite);

        QString otherCase = invite.code;
        // Swaps the case of each letter, so aB3 becomes Ab3; digits stay as they are.
        for (QChar &c : otherCase)
            c = c.isUpper() ? c.toLower() : c.toUpper();
        // A code made only of digits is unchanged by the swap and would rightly be found, so the
        // check is skipped for it.
        if (otherCase != invite.code)
            QVERIFY(!runTask(guest.lookupInvite(otherCase)));
        // Eight letters that fit the pattern above, so the lookup fails because the code is
        // unknown and not because it is malformed.
        QVERIFY(!runTask(guest.lookupInvite(s(u"zzzzzzzz"))));
        QVERIFY(!runTask(guest.lookupInviteWithServer(s(u"zzzzzzzz"))));
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestInviteService::lookupWithServer()
{
    InviteService owner(m_owner->client);
    InviteService guest(m_guest->client);
    try {
        const models::ServerInvite invite = runTask(owner.createInvite(m_owner->userId, std::nullopt, m_server));
        // Expired before the lookup, so the test shows that lookupInviteWithServer does not filter
        // by date.
        runTask(owner.expireInvite(invite.id));
        // Expired invites are answered too: the card tells.
        const auto found = runTask(guest.lookupInviteWithServer(invite.code));
        QVERIFY(found);
        QCOMPARE(found->invite.id, invite.id);
        QVERIFY(found->invite.isExpired(m_guest->clock.now()));
        QCOMPARE(found->serverName, s(u"Invites"));
        QVERIFY(!found->serverIconUrl);
        // The owner at least. A lower bound keeps the check independent of members that other
        // slots add to this server.
        QVERIFY(found->memberCount >= 1);
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestInviteService::useInviteRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown code") << s(u"unknown") << QString(services::kInviteNotFound);
    QTest::newRow("expired") << s(u"expired") << QString(services::kInviteExpired);
    QTest::newRow("already a member") << s(u"member") << QString(services::kAlreadyMember);
}

// The owner is the caller in all rows. As a member already, the owner can only be refused, yet the
// unknown and expired codes must still give their own messages, which shows that the invite is
// judged before the membership.
void TestInviteService::useInviteRefusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);

    InviteService owner(m_owner->client);
    try {
        QString code = s(u"zzzzzzzz");
        if (kind != u"unknown") {
            const models::ServerInvite invite = runTask(owner.createInvite(m_owner->userId, std::nullopt, m_server));
            if (kind == u"expired")
                runTask(owner.expireInvite(invite.id));
            code = invite.code;
        }
        // Read after the invite is made and expired, so that only the requests of useInvite are
        // counted.
        const int before = m_owner->requests;
        try {
            runTask(owner.useInvite(code, m_owner->userId));
            QFAIL("the join must be refused");
        } catch (const core::PlainError &error) {
            QCOMPARE(error.message(), message);
        }
        // Refused before anything is written: the lookups only.
        QCOMPARE(m_owner->requests - before, kind == u"member" ? 2 : 1);
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestInviteService::useInviteJoins()
{
    InviteService owner(m_owner->client);
    try {
        // A new account, because an existing member would be refused.
        Account joiner(s(u"joiner"));
        InviteService invites(joiner.client);
        const models::ServerInvite invite
            = runTask(owner.createInvite(m_owner->userId, std::chrono::hours(1), m_server));
        QCOMPARE(runTask(invites.useInvite(invite.code, joiner.userId)), m_server);
        QVERIFY(isMember(m_server, joiner.userId));
        // The code is not used up.
        Account second(s(u"second"));
        InviteService secondInvites(second.client);
        // The blank in front shows that useInvite trims the code as the lookup does.
        QCOMPARE(runTask(secondInvites.useInvite(u' ' + invite.code, second.userId)), m_server);
        QVERIFY(isMember(m_server, second.userId));
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestInviteService::bannedUserCannotJoin()
{
    InviteService owner(m_owner->client);
    try {
        Account banned(s(u"banned"));
        InviteService invites(banned.client);
        const models::ServerInvite invite = runTask(owner.createInvite(m_owner->userId, std::nullopt, m_server));
        // Joins first, so that the ban meets an existing membership and the code is known to work
        // for this user.
        runTask(invites.useInvite(invite.code, banned.userId));
        runTask(m_owner->client.from(s(u"server_bans"))
                    .insert(object({ { s(u"server_id"), m_server }, { s(u"user_id"), banned.userId },
                        { s(u"banned_by"), m_owner->userId } }))
                    .execute());
        // The test deletes no membership itself: adding the ban must have ended it.
        QVERIFY(!isMember(m_server, banned.userId));

        // The code is still valid and the user is no longer a member, so the service's own
        // refusals do not apply. The error type shows that the database turned the join down.
        QVERIFY_THROWS_EXCEPTION(core::PostgrestError, runTask(invites.useInvite(invite.code, banned.userId)));
        // The refused attempt must leave no membership behind.
        QVERIFY(!isMember(m_server, banned.userId));
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}
