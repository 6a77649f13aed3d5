/*
 * Exercises the state the database keeps per user: read marks, notification settings, voice rows,
 * and the functions that list unread channels, unread direct messages and last activity. Messages
 * are seeded through admin with chosen times, and the statement under test runs as the user it
 * concerns. The tests share one SchemaDb but sign up their own accounts and look at the rows of
 * those accounts, so what an earlier test left behind does not disturb them.
 */
#include "tst_read_state.h"

#include "support/backend_main.h"

#include <QTest>

using namespace quenli::testing;

void TestReadState::initTestCase()
{
    m_db = std::make_unique<SchemaDb>(backend(), QStringLiteral("read_state"));
    // Without an open database the remaining tests are skipped, as Qt Test does when initTestCase
    // fails.
    QVERIFY2(m_db->isOpen(), qPrintable(m_db->errorString()));
}

void TestReadState::cleanupTestCase()
{
    m_db.reset();
}

// The client's merging inserts name no conflict columns, so they merge on the
// primary key; a second mark must replace the first.
void TestReadState::mergingUpsertsKeepOneRow_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("keyColumn"); // the column beside user_id
    QTest::addColumn<QString>("valueColumn");
    QTest::addColumn<QString>("value");
    QTest::newRow("channel_last_read") << "channel_last_read"
                                       << "channel_id"
                                       << "last_read_at"
                                       << "2020-01-01T00:00:00Z";
    QTest::newRow("dm_last_read") << "dm_last_read"
                                  << "friend_id"
                                  << "last_read_at"
                                  << "2020-01-01T00:00:00Z";
    QTest::newRow("channel_notification_settings") << "channel_notification_settings"
                                                   << "channel_id"
                                                   << "mode"
                                                   << "muted";
    QTest::newRow("server_notification_settings") << "server_notification_settings"
                                                  << "server_id"
                                                  << "mode"
                                                  << "mentions";
}

void TestReadState::mergingUpsertsKeepOneRow()
{
    QFETCH(QString, table);
    QFETCH(QString, keyColumn);
    QFETCH(QString, valueColumn);
    QFETCH(QString, value);
    const Account me = m_db->signUp();
    const Account friendUser = m_db->signUp();
    const QString server = m_db->createServer(me);
    const QString channel = m_db->createChannel(server);
    // Picks the id the key column refers to. A column that is neither channel_id nor server_id is
    // taken to name a friend.
    const QString key = keyColumn == QLatin1String("channel_id") ? channel
        : keyColumn == QLatin1String("server_id")                ? server
                                                                 : friendUser.userId;
    // Reads the primary key's columns from PostgreSQL's catalogue instead of writing them down
    // here, so the upsert merges on the key the table really has. If that key did not cover
    // user_id and the key column, the second write would not replace the first. The order of the
    // names does not matter to on conflict.
    const SqlResult primaryKey
        = m_db->admin(QStringLiteral("select string_agg(a.attname, ',') from pg_index i join pg_attribute a "
                                     "on a.attrelid = i.indrelid and a.attnum = any (i.indkey) "
                                     "where i.indrelid = ('public.' || ?)::regclass and i.indisprimary"),
            { table });
    // Table and column names cannot be bound as parameters, so they are put into the text, while
    // the values stay bound. %3 fills three places: the column list, the assignment and the
    // excluded value.
    const QString upsert = QStringLiteral("insert into %1 (user_id, %2, %3) values (?, ?, ?) "
                                          "on conflict (%4) do update set %3 = excluded.%3")
                               .arg(table, keyColumn, valueColumn, primaryKey.text());
    // The first pass inserts the row and the second runs into it, which takes the on conflict
    // branch.
    for (int i = 0; i < 2; ++i) {
        const SqlResult merged = m_db->as(me, upsert, { me.userId, key, value });
        QVERIFY2(merged.ok(), qPrintable(merged.message));
    }
    QCOMPARE(m_db->admin(QStringLiteral("select count(*) from %1 where user_id = ?").arg(table), { me.userId })
                 .value()
                 .toInt(),
        1);
    // Another user's row cannot be written.
    QCOMPARE(m_db->as(me, upsert, { friendUser.userId, key, value }).state, QStringLiteral("42501"));
}

// Conflicts are resolved on user_id alone, so a user is in one voice channel at a time and joining
// another one moves the row.
void TestReadState::voiceRowMovesBetweenChannels()
{
    const Account owner = m_db->signUp();
    const QString server = m_db->createServer(owner);
    const QString first = m_db->createChannel(server, QStringLiteral("voice"));
    const QString second = m_db->createChannel(server, QStringLiteral("voice"));
    const QString text = m_db->createChannel(server);
    const QString join
        = QStringLiteral("insert into voice_participants (user_id, channel_id, muted) values (?, ?, true) "
                         "on conflict (user_id) do update set channel_id = excluded.channel_id, "
                         "muted = excluded.muted");
    QVERIFY(m_db->as(owner, join, { owner.userId, first }).ok());
    QVERIFY(m_db->as(owner, join, { owner.userId, second }).ok());
    const SqlResult rows
        = m_db->admin(QStringLiteral("select channel_id from voice_participants where user_id = ?"), { owner.userId });
    // Comparing the whole list shows that the row for the first channel is gone as well as that
    // the second is there.
    QCOMPARE(rows.rows, (QList<QVariantList> { { second } }));
    // 23514 is PostgreSQL's check_violation. The owner has just joined two voice channels, so this
    // refusal is about the kind of channel and not about rights.
    QCOMPARE(m_db->as(owner, join, { owner.userId, text }).state, QStringLiteral("23514"));
}

// Four channels cover one reason each: quiet has only a message from before joining, busy has a
// new one from someone else, read has been marked, and mine holds only the user's own message.
// Only busy may be listed.
void TestReadState::unreadChannels()
{
    const Account me = m_db->signUp();
    const Account other = m_db->signUp();
    const QString server = m_db->createServer(other);
    const QString quiet = m_db->createChannel(server);
    const QString busy = m_db->createChannel(server);
    const QString read = m_db->createChannel(server);
    const QString mine = m_db->createChannel(server);
    // The join time is set back one hour so that it falls between the two sets of messages: the
    // old one is two hours old, the others ten minutes.
    m_db->admin(QStringLiteral("insert into server_members (server_id, user_id, joined_at) "
                               "values (?, ?, now() - interval '1 hour')"),
        { server, me.userId });
    const QString post = QStringLiteral("insert into messages (channel_id, user_id, content, created_at) "
                                        "values (?, ?, 'x', now() - interval '10 minutes')");
    m_db->admin(post, { busy, other.userId });
    m_db->admin(post, { read, other.userId });
    m_db->admin(post, { mine, me.userId });
    // Messages from before joining count as read.
    m_db->admin(QStringLiteral("insert into messages (channel_id, user_id, content, created_at) "
                               "values (?, ?, 'old', now() - interval '2 hours')"),
        { quiet, other.userId });
    // The mark is sent with a date in 2000. If it were stored as sent, the message from ten
    // minutes ago would be newer and this channel would show up as unread.
    QVERIFY(m_db->as(me,
                    QStringLiteral("insert into channel_last_read (user_id, channel_id, last_read_at) "
                                   "values (?, ?, '2000-01-01T00:00:00Z')"),
                    { me.userId, read })
                .ok());
    const SqlResult unread
        = m_db->as(me, QStringLiteral("select channel_id from get_unread_channels(?)"), { me.userId });
    QVERIFY2(unread.ok(), qPrintable(unread.message));
    // The read mark took the server's clock, not the stale time sent.
    QCOMPARE(unread.rows, (QList<QVariantList> { { busy } }));
}

// Two conversations tell unread state and activity apart. In the one with a, the user's own reply
// is the latest message; the one with b is older and has been marked as read.
void TestReadState::unreadDirectMessagesAndActivity()
{
    const Account me = m_db->signUp();
    const Account a = m_db->signUp();
    const Account b = m_db->signUp();
    // The times are bound as text, so they need the cast. Fixed times let the activity check below
    // name exact results.
    const QString dm = QStringLiteral("insert into direct_messages (sender_id, recipient_id, content, created_at) "
                                      "values (?, ?, 'x', ?::timestamptz)");
    m_db->admin(dm, { a.userId, me.userId, QStringLiteral("2024-01-01T10:00:00Z") });
    m_db->admin(dm, { me.userId, a.userId, QStringLiteral("2024-01-01T11:00:00Z") });
    m_db->admin(dm, { b.userId, me.userId, QStringLiteral("2024-01-01T09:00:00Z") });
    m_db->admin(QStringLiteral("insert into dm_last_read (user_id, friend_id, last_read_at) values (?, ?, now())"),
        { me.userId, b.userId });
    const SqlResult unread = m_db->as(me, QStringLiteral("select friend_id from get_unread_dms(?)"), { me.userId });
    // Replying at 11:00 does not mark the message from 10:00 as read, so a is still listed. The
    // mark for b is later than its message from 09:00.
    QCOMPARE(unread.rows, (QList<QVariantList> { { a.userId } }));
    // Activity counts messages in both directions, so a shows the user's own reply at 11:00 and
    // not the 10:00 message. Converting to UTC keeps the text independent of the session's time
    // zone, and ordering by it works because both times fall on the same day.
    const SqlResult activity = m_db->as(me,
        QStringLiteral("select friend_id, to_char(last_message_at at time zone 'UTC', 'HH24:MI') "
                       "from get_dm_last_activity(?) order by 2"),
        { me.userId });
    QCOMPARE(activity.rows,
        (QList<QVariantList> { { b.userId, QStringLiteral("09:00") }, { a.userId, QStringLiteral("11:00") } }));
}
