/*
 * Checks that the database enforces message rights by itself, whatever a client sends. Server
 * messages depend on the default role's mask and on channel overrides, direct messages on a
 * friendship or a shared server. Each test creates its own accounts and server, sets masks and
 * overrides through admin(), then runs the statement under test through as() and compares the
 * outcome with the expected one. Refusals have to arrive as errors, mostly SQLSTATE 42501, so that
 * a client can tell them from success. One SchemaDb serves all tests.
 */
#include "tst_messages.h"

#include "permission_bits.h"
#include "support/backend_main.h"

#include <QTest>

using namespace quenli::testing;

namespace {

// The cast lets attachments be bound as text or null. Returning the id also makes Postgres apply
// the read policies to the new row, so the sender must be able to see it.
const QString kSendMessage = QStringLiteral(
    "insert into messages (channel_id, user_id, content, attachments) values (?, ?, 'hello', ?::jsonb) returning id");

} // namespace

void TestMessages::initTestCase()
{
    m_db = std::make_unique<SchemaDb>(backend(), QStringLiteral("messages"));
    QVERIFY2(m_db->isOpen(), qPrintable(m_db->errorString()));
}

void TestMessages::cleanupTestCase()
{
    m_db.reset();
}

void TestMessages::sendingNeedsPermissions()
{
    const Account owner = m_db->signUp();
    const Account member = m_db->signUp();
    const QString server = m_db->createServer(owner);
    m_db->addMember(server, member);
    const QString channel = m_db->createChannel(server);
    const QString file = QStringLiteral(R"([{"path":"messages/x/y/1-a.png","type":"image","filename":"a.png"}])");
    // A null of string type, which binds as SQL null: a message with no attachments value at all,
    // as opposed to the empty list "[]".
    const QVariant none { QMetaType(QMetaType::QString) };

    const SqlResult sent = m_db->as(member, kSendMessage, { channel, member.userId, QStringLiteral("[]") });
    QVERIFY2(sent.ok(), qPrintable(sent.message));
    // The member may write here, but not with the owner as the message's author.
    QCOMPARE(m_db->as(member, kSendMessage, { channel, owner.userId, none }).state, QStringLiteral("42501"));

    // Without attach, a message carrying a file is refused while one with an empty list still goes
    // through, so the rule looks at the content of the attachments.
    m_db->admin(QStringLiteral("update server_roles set permissions = ? where server_id = ?"),
        { kNewRoleMask & ~kAttach, server });
    QCOMPARE(m_db->as(member, kSendMessage, { channel, member.userId, file }).state, QStringLiteral("42501"));
    QVERIFY(m_db->as(member, kSendMessage, { channel, member.userId, QStringLiteral("[]") }).ok());

    // Starts again from the full kNewRoleMask, so attach is back and send is the only bit missing.
    // The refusal can then only be due to send.
    m_db->admin(QStringLiteral("update server_roles set permissions = ? where server_id = ?"),
        { kNewRoleMask & ~kSend, server });
    const SqlResult muted = m_db->as(member, kSendMessage, { channel, member.userId, none });
    QCOMPARE(muted.state, QStringLiteral("42501"));
    QCOMPARE(muted.message, QStringLiteral("permission denied (row-level security)"));
}

void TestMessages::editPinDelete_data()
{
    QTest::addColumn<QString>("actor"); // author, member, manager
    // Goes to the server's default role, so it holds for the author and the other member alike.
    QTest::addColumn<qint64>("memberMask");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<qint64>("channelDeny"); // what an override in the channel takes from the default role
    QTest::addColumn<bool>("allowed");
    const QString edit = QStringLiteral("update messages set content = 'edited' where id = ?");
    const QString pin = QStringLiteral("update messages set pinned_at = now(), pinned_by = app.me() where id = ?");
    // Sets pinned_by to the message's author while another member does the pinning. It is the one
    // statement with two placeholders, both for the message id.
    const QString pinAsOther = QStringLiteral(
        "update messages set pinned_at = now(), pinned_by = (select user_id from messages where id = ?) where id = ?");
    const QString remove = QStringLiteral("delete from messages where id = ?");
    const QString move = QStringLiteral("update messages set created_at = now() - interval '1 year' where id = ?");
    QTest::newRow("author edits") << "author" << kNewRoleMask << edit << qint64(0) << true;
    QTest::newRow("another member edits") << "member" << kNewRoleMask << edit << qint64(0) << false;
    QTest::newRow("pin with Pin Messages") << "member" << kNewRoleMask << pin << qint64(0) << true;
    QTest::newRow("pin without Pin Messages") << "member" << (kNewRoleMask & ~kPin) << pin << qint64(0) << false;
    QTest::newRow("pin in another's name") << "member" << kNewRoleMask << pinAsOther << qint64(0) << false;
    QTest::newRow("author deletes") << "author" << kNewRoleMask << remove << qint64(0) << true;
    QTest::newRow("member deletes another's") << "member" << kNewRoleMask << remove << qint64(0) << false;
    QTest::newRow("Manage Messages deletes")
        << "member" << (kNewRoleMask | kManageMessages) << remove << qint64(0) << true;
    // The server-wide mask grants the right and the channel's override takes it back, so the
    // delete must be judged by the channel's mask.
    QTest::newRow("Manage Messages taken away in the channel")
        << "member" << (kNewRoleMask | kManageMessages) << remove << kManageMessages << false;
    // Same masks as the row above, but the author needs no Manage Messages to delete their own
    // message.
    QTest::newRow("author deletes without Manage Messages in the channel")
        << "author" << (kNewRoleMask | kManageMessages) << remove << kManageMessages << true;
    QTest::newRow("Pin Messages taken away in the channel") << "member" << kNewRoleMask << pin << kPin << false;
    // Being the author allows changing the content, not created_at.
    QTest::newRow("author rewrites the time") << "author" << kNewRoleMask << move << qint64(0) << false;
    const QString attach = QStringLiteral(
        R"(update messages set attachments = '[{"path":"messages/x/y/1-a.png","type":"image"}]' where id = ?)");
    QTest::newRow("author adds a file with Attach Files") << "author" << kNewRoleMask << attach << qint64(0) << true;
    // Adding a file by editing needs the same right as sending one. The next row shows that the
    // same author may still edit the text, so only a change to the attachments asks for it.
    QTest::newRow("author adds a file without Attach Files")
        << "author" << (kNewRoleMask & ~kAttach) << attach << qint64(0) << false;
    QTest::newRow("author edits the text without Attach Files")
        << "author" << (kNewRoleMask & ~kAttach) << edit << qint64(0) << true;
}

void TestMessages::editPinDelete()
{
    QFETCH(QString, actor);
    QFETCH(qint64, memberMask);
    QFETCH(QString, statement);
    QFETCH(qint64, channelDeny);
    QFETCH(bool, allowed);
    const Account owner = m_db->signUp();
    const Account author = m_db->signUp();
    const Account member = m_db->signUp();
    const QString server = m_db->createServer(owner);
    m_db->addMember(server, author);
    m_db->addMember(server, member);
    m_db->admin(QStringLiteral("update server_roles set permissions = ? where server_id = ?"), { memberMask, server });
    const QString channel = m_db->createChannel(server);
    // The author sends under the row's own mask, so each mask must keep send. The empty list lets
    // the message through in rows without attach. The check below stops a row whose message was
    // never created.
    const QString message = m_db->as(author, kSendMessage, { channel, author.userId, QStringLiteral("[]") }).text();
    QVERIFY(!message.isEmpty());
    // Runs after the message is sent, so the deny bears only on the statement under test. The role
    // is the first in role_order, Postgres arrays counting from 1, and allow is left to its column
    // default.
    if (channelDeny != 0)
        m_db->admin(QStringLiteral("insert into channel_permission_overrides (channel_id, role_id, deny) "
                                   "select ?, role_order[1], ? from servers where id = ?"),
            { channel, channelDeny, server });

    QVariantList binds { message };
    // pinAsOther has two placeholders, so the message id is bound twice.
    if (statement.count(QLatin1Char('?')) == 2)
        binds.prepend(message);
    // Any actor other than "author" acts as the plain member.
    const SqlResult result = m_db->as(actor == QLatin1String("author") ? author : member, statement, binds);
    // A refused update or delete has to fail with this message; one that quietly changed nothing
    // would not do.
    QCOMPARE(result.ok(), allowed);
    if (!allowed)
        QCOMPARE(result.message, QStringLiteral("permission denied (row-level security)"));
}

void TestMessages::reactionsAreUniqueAndGoWithTheirMessage()
{
    const Account owner = m_db->signUp();
    const QString server = m_db->createServer(owner);
    const QString channel = m_db->createChannel(server);
    const QString message = m_db->as(owner, kSendMessage, { channel, owner.userId, QStringLiteral("[]") }).text();
    const QString react = QStringLiteral(
        "insert into message_reactions (message_id, message_table, user_id, emoji) values (?, 'messages', ?, ?)");
    QVERIFY(m_db->as(owner, react, { message, owner.userId, QStringLiteral("👍") }).ok());
    // The same user, message and emoji a second time is a duplicate key, 23505. Another emoji from
    // the same user on that message is accepted.
    QCOMPARE(m_db->as(owner, react, { message, owner.userId, QStringLiteral("👍") }).state, QStringLiteral("23505"));
    QVERIFY(m_db->as(owner, react, { message, owner.userId, QStringLiteral("🎉") }).ok());

    QVERIFY(m_db->as(owner, QStringLiteral("delete from messages where id = ?"), { message }).ok());
    // Both reactions, 👍 and 🎉, must have gone with the message.
    QCOMPARE(m_db->admin(QStringLiteral("select count(*) from message_reactions where message_id = ?"), { message })
                 .value()
                 .toInt(),
        0);
}

void TestMessages::directMessagesNeedARelation_data()
{
    QTest::addColumn<QString>("friendship"); // none, pending, accepted, blocked
    QTest::addColumn<bool>("sharedServer");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("strangers") << "none" << false << false;
    // A request not yet accepted gives no right to write. A shared server does so without any
    // friendship, but a block overrides it, as the last row shows.
    QTest::newRow("pending request") << "pending" << false << false;
    QTest::newRow("friends") << "accepted" << false << true;
    QTest::newRow("shared server") << "none" << true << true;
    QTest::newRow("blocked despite a shared server") << "blocked" << true << false;
}

void TestMessages::directMessagesNeedARelation()
{
    QFETCH(QString, friendship);
    QFETCH(bool, sharedServer);
    QFETCH(bool, allowed);
    const Account me = m_db->signUp();
    const Account you = m_db->signUp();
    // The sender under test is the addressee of this friendship, so in the blocked row the
    // requester is the one they can't write to.
    if (friendship != QLatin1String("none")) {
        m_db->admin(QStringLiteral("insert into friendships (requester_id, addressee_id, status) values (?, ?, ?)"),
            { you.userId, me.userId, friendship });
    }
    if (sharedServer) {
        const QString server = m_db->createServer(you);
        m_db->addMember(server, me);
    }
    const QString send = QStringLiteral(
        "insert into direct_messages (sender_id, recipient_id, content) values (?, ?, 'hi') returning id");
    const SqlResult sent = m_db->as(me, send, { me.userId, you.userId });
    QCOMPARE(sent.ok(), allowed);
    // A refused message leaves no row, so the delete checks below have nothing to work on.
    if (!allowed) {
        QCOMPARE(sent.state, QStringLiteral("42501"));
        return;
    }
    // Only the sender may delete; the recipient gets an error, not a silent no-op.
    QCOMPARE(m_db->as(you, QStringLiteral("delete from direct_messages where id = ?"), { sent.text() }).state,
        QStringLiteral("42501"));
    // Must follow the recipient's attempt, which needs the row to still exist.
    QVERIFY(m_db->as(me, QStringLiteral("delete from direct_messages where id = ?"), { sent.text() }).ok());
}
