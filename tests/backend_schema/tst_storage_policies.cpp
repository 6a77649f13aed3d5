/*
 * Checks who may write and read storage objects by running SQL as different accounts. uploads()
 * tries one insert for each row of uploads_data() and compares the outcome with the row's flag.
 * The second test follows a direct message file from its upload, through the message that names
 * it, to the rows that sender, recipient and stranger can count. Both use the SchemaDb opened by
 * initTestCase() but sign up their own accounts each time, so no case leans on another's.
 */
#include "tst_storage_policies.h"

#include "support/backend_main.h"

#include <QTest>

using namespace quenli::testing;

namespace {

// The owner is auth.uid() rather than a bound value, so the object belongs to the account the
// statement runs as.
const QString kUpload
    = QStringLiteral("insert into storage.objects (bucket_id, name, owner) values (?, ?, auth.uid())");

} // namespace

void TestStoragePolicies::initTestCase()
{
    m_db = std::make_unique<SchemaDb>(backend(), QStringLiteral("storage"));
    QVERIFY2(m_db->isOpen(), qPrintable(m_db->errorString()));
}

void TestStoragePolicies::cleanupTestCase()
{
    m_db.reset();
}

// Names use placeholders: {me}, {other}, {server}, {foreign} (a server of
// another user) and {channel}.
void TestStoragePolicies::uploads_data()
{
    QTest::addColumn<QString>("bucket");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("own avatar") << "avatars"
                                << "{me}/1-avatar.png" << true;
    QTest::newRow("another's avatar") << "avatars"
                                      << "{other}/1-avatar.png" << false;
    QTest::newRow("own server icon") << "server-icons"
                                     << "{server}/icon.jpg" << true;
    // The folder is the same as in the row above, so what is refused here is the file name:
    // icon.jpg passes, logo.png does not.
    QTest::newRow("icon under another name") << "server-icons"
                                             << "{server}/logo.png" << false;
    QTest::newRow("another's server icon") << "server-icons"
                                           << "{foreign}/icon.jpg" << false;
    QTest::newRow("channel file as me") << "messages"
                                        << "{channel}/{me}/1-a.png" << true;
    QTest::newRow("channel file as another") << "messages"
                                             << "{channel}/{other}/1-a.png" << false;
    QTest::newRow("direct message file") << "messages"
                                         << "dm/{me}/1-a.png" << true;
    QTest::newRow("direct message file as another") << "messages"
                                                    << "dm/{other}/1-a.png" << false;
    QTest::newRow("not a channel id") << "messages"
                                      << "general/{me}/1-a.png" << false;
}

void TestStoragePolicies::uploads()
{
    QFETCH(QString, bucket);
    QFETCH(QString, name);
    QFETCH(bool, allowed);
    const Account me = m_db->signUp();
    const Account other = m_db->signUp();
    const QString server = m_db->createServer(me);
    const QString foreign = m_db->createServer(other);
    const QString channel = m_db->createChannel(server);
    // The ids exist only now, after the accounts, servers and channel were made, which is why the
    // data rows carry placeholders instead.
    name.replace(QLatin1String("{me}"), me.userId)
        .replace(QLatin1String("{other}"), other.userId)
        .replace(QLatin1String("{server}"), server)
        .replace(QLatin1String("{foreign}"), foreign)
        .replace(QLatin1String("{channel}"), channel);
    const SqlResult upload = m_db->as(me, kUpload, { bucket, name });
    QCOMPARE(upload.ok(), allowed);
    // 42501 is PostgreSQL's insufficient_privilege, which a row security policy raises for a
    // refused insert. An insert that broke for another reason, such as an error in converting
    // "general" to an id, would show a different state.
    if (!allowed)
        QCOMPARE(upload.state, QStringLiteral("42501"));
}

void TestStoragePolicies::directMessageFileIsReadableByItsRecipient()
{
    const Account sender = m_db->signUp();
    const Account recipient = m_db->signUp();
    const Account stranger = m_db->signUp();
    // The two are friends before the upload, so the recipient's first count of 0 shows that
    // friendship alone does not open the file.
    m_db->admin(
        QStringLiteral("insert into friendships (requester_id, addressee_id, status) values (?, ?, 'accepted')"),
        { sender.userId, recipient.userId });
    const QString name = QStringLiteral("dm/%1/1-photo.png").arg(sender.userId);
    QVERIFY(m_db->as(sender, kUpload, { QStringLiteral("messages"), name }).ok());
    // Row security hides rows from a select instead of raising an error, so 0 means the caller
    // cannot see the object and 1 that they can.
    const QString canSign
        = QStringLiteral("select count(*) from storage.objects where bucket_id = 'messages' and name = ?");
    QCOMPARE(m_db->as(recipient, canSign, { name }).value().toInt(), 0);

    // The attachment path has the bucket in front, "messages/dm/...", while the storage row holds
    // the name without it, "dm/...".
    const SqlResult sent = m_db->as(sender,
        QStringLiteral("insert into direct_messages (sender_id, recipient_id, attachments) "
                       "values (?, ?, jsonb_build_array(jsonb_build_object('path', 'messages/' || ?, "
                       "'type', 'image', 'filename', 'photo.png')))"),
        { sender.userId, recipient.userId, name });
    QVERIFY2(sent.ok(), qPrintable(sent.message));
    QCOMPARE(m_db->as(recipient, canSign, { name }).value().toInt(), 1);
    QCOMPARE(m_db->as(sender, canSign, { name }).value().toInt(), 1);
    QCOMPARE(m_db->as(stranger, canSign, { name }).value().toInt(), 0);

    // Naming the path in a message of one's own gives no access to it.
    m_db->admin(
        QStringLiteral("insert into friendships (requester_id, addressee_id, status) values (?, ?, 'accepted')"),
        { stranger.userId, sender.userId });
    const SqlResult cited = m_db->as(stranger,
        QStringLiteral("insert into direct_messages (sender_id, recipient_id, attachments) "
                       "values (?, ?, jsonb_build_array(jsonb_build_object('path', 'messages/' || ?)))"),
        { stranger.userId, sender.userId, name });
    // The message has to be stored, or the 0 below would say nothing about citing a path.
    QVERIFY2(cited.ok(), qPrintable(cited.message));
    QCOMPARE(m_db->as(stranger, canSign, { name }).value().toInt(), 0);
}
