/*
 * Checks how user and friendship rows are read, which defaults fill the gaps, and what is written
 * back. User reading takes a current time as a second argument, and most slots pass one fixed
 * instant so that defaults can be compared exactly. Data-driven slots cover the stored enum texts,
 * where an unfamiliar value falls back to a default instead of failing the row. The remaining
 * slots cover copying, the reduced set of written keys, and the helpers that work on a pair of
 * user ids.
 */
#include "tst_user_records.h"

#include "json_fixture.h"
#include "models/friendship.h"
#include "models/user.h"

#include <QTest>

using namespace quenli::models;
using quenli::core::UtcTime;
using quenli::testing::jsonObject;

namespace {
// A fixed instant in place of the clock makes time defaults repeatable.
const UtcTime kNow = UtcTime::parseIso(QStringLiteral("2026-06-01T12:00:00Z"));
}

// Null and absent both give Offline, but only null marks the status as hidden. Texts are matched
// exactly, so "Online" with a capital letter is unknown and also becomes Offline.
void TestUserRecords::readsStatus_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("null: withheld") << QByteArray(R"({"id":"u","username":"ana","status":null})")
                                    << int(UserStatus::Offline) << true;
    QTest::newRow("absent") << QByteArray(R"({"id":"u","username":"ana"})") << int(UserStatus::Offline) << false;
    QTest::newRow("dnd") << QByteArray(R"({"id":"u","username":"ana","status":"dnd"})") << int(UserStatus::Dnd)
                         << false;
    QTest::newRow("invisible") << QByteArray(R"({"id":"u","username":"ana","status":"invisible"})")
                               << int(UserStatus::Invisible) << false;
    QTest::newRow("unknown text") << QByteArray(R"({"id":"u","username":"ana","status":"away"})")
                                  << int(UserStatus::Offline) << false;
    QTest::newRow("capitalised") << QByteArray(R"({"id":"u","username":"ana","status":"Online"})")
                                 << int(UserStatus::Offline) << false;
    // A number is tolerated for status, whereas a wrong kind for is_bot or username fails the row.
    QTest::newRow("number") << QByteArray(R"({"id":"u","username":"ana","status":3})") << int(UserStatus::Offline)
                            << false;
}

// Status and the hidden flag are checked together, since Offline alone cannot tell a withheld
// status from an unknown one.
void TestUserRecords::readsStatus()
{
    QFETCH(QByteArray, json);
    QFETCH(int, status);
    QFETCH(bool, hidden);
    const User user = User::fromJson(jsonObject(json.constData()), kNow);
    QCOMPARE(int(user.status), status);
    QCOMPARE(user.statusHidden, hidden);
}

// Goes from absent keys to null keys to a full row, so each default is seen both applied and
// overridden.
void TestUserRecords::fillsDefaults()
{
    const User bare = User::fromJson(jsonObject(R"({"id":"u1","username":"ana"})"), kNow);
    // The display name falls back to the username.
    QCOMPARE(bare.displayName, QStringLiteral("ana"));
    QCOMPARE(bare.authId, QString());
    QCOMPARE(bare.createdAt, kNow);
    QCOMPARE(bare.lastSeen, kNow);
    QVERIFY(!bare.avatarPath);
    QVERIFY(!bare.headline);
    QVERIFY(bare.serverOrder.isEmpty());
    QVERIFY(!bare.isBot);

    // Null is treated like absence here, except that created_at is given, which reveals where the
    // last_seen default comes from.
    const User nulls = User::fromJson(jsonObject(R"({"id":"u1","username":"ana","display_name":null,"auth_id":null,
        "created_at":"2026-03-05T15:07:00.123456+02:00","last_seen":null,"server_order":null,"is_bot":null})"),
        kNow);
    QCOMPARE(nulls.displayName, QStringLiteral("ana"));
    // The two-hour offset is applied and the microseconds are kept: 15:07 at +02:00 is 13:07 UTC.
    QCOMPARE(nulls.createdAt.toIso(), QStringLiteral("2026-03-05T13:07:00.123456Z"));
    // An unset last_seen takes the creation time, not the current time: the result is the March
    // date, although kNow is in June.
    QCOMPARE(nulls.lastSeen, nulls.createdAt);

    // No current time is passed, as both times are in the row and the argument is optional.
    const User full = User::fromJson(jsonObject(R"({"id":"u1","auth_id":"a1","username":"ana","display_name":"Ana",
        "avatar_path":"avatars/u1/a.png","created_at":"2026-01-01T00:00:00Z","headline":"hi",
        "last_seen":"2026-05-01T00:00:00Z","server_order":["s2","s1"],"is_bot":true})"));
    QCOMPARE(full.displayName, QStringLiteral("Ana"));
    QCOMPARE(full.avatarPath, QStringLiteral("avatars/u1/a.png"));
    QCOMPARE(full.lastSeen.toIso(), QStringLiteral("2026-05-01T00:00:00.000000Z"));
    QCOMPARE(full.serverOrder, QStringList({ QStringLiteral("s2"), QStringLiteral("s1") }));
    QVERIFY(full.isBot);
}

// Stored texts use an underscore while the value names do not, so "friendsOnly" is unknown when
// read and falls back to Public.
void TestUserRecords::readsPrivacy_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("privacy");
    QTest::newRow("friends_only") << "friends_only" << int(ProfilePrivacy::FriendsOnly);
    QTest::newRow("private") << "private" << int(ProfilePrivacy::Private);
    QTest::newRow("public") << "public" << int(ProfilePrivacy::Public);
    QTest::newRow("value name is not the stored text") << "friendsOnly" << int(ProfilePrivacy::Public);
}

// Besides reading, this compares the two names of one value: textForm gives the type and value
// name, storedName the text kept in the row. Mixing them up when writing would make a later read
// return Public.
void TestUserRecords::readsPrivacy()
{
    QFETCH(QString, stored);
    QFETCH(int, privacy);
    QJsonObject row = jsonObject(R"({"id":"u","username":"ana"})");
    row.insert(QLatin1String("profile_privacy"), stored);
    QCOMPARE(int(User::fromJson(row, kNow).profilePrivacy), privacy);
    QCOMPARE(textForm(ProfilePrivacy::FriendsOnly), QStringLiteral("ProfilePrivacy.friendsOnly"));
    QCOMPARE(storedName(ProfilePrivacy::FriendsOnly), QStringLiteral("friends_only"));
}

// Status, headline, server order and the bot flag are read but not written, so writing a user and
// reading it again loses them. Defaults are written as if they had been stored: the display name
// becomes "ana" and the auth id an empty string.
void TestUserRecords::writesSixKeys()
{
    const User user = User::fromJson(jsonObject(R"({"id":"u1","username":"ana","status":"online","headline":"x",
        "created_at":"2026-01-01T00:00:00Z","server_order":["s1"],"is_bot":true})"));
    QCOMPARE(user.toJson(), jsonObject(R"({"id":"u1","auth_id":"","username":"ana","display_name":"ana",
        "avatar_path":null,"created_at":"2026-01-01T00:00:00.000000Z"})"));
}

// Only the passed values may differ in the copy; the order list and the bot flag come from the
// source.
void TestUserRecords::copyKeepsOtherFields()
{
    const User user = User::fromJson(jsonObject(R"({"id":"u1","username":"ana","status":null,
        "server_order":["s1"],"is_bot":true,"created_at":"2026-01-01T00:00:00Z"})"));
    const User copy = user.copyWith(UserStatus::Idle, kNow, ProfilePrivacy::Private);
    QCOMPARE(copy.status, UserStatus::Idle);
    QCOMPARE(copy.lastSeen, kNow);
    QCOMPARE(copy.profilePrivacy, ProfilePrivacy::Private);
    // The hidden flag came from the null status and survives even though the copy receives a
    // visible status.
    QVERIFY(copy.statusHidden);
    QCOMPARE(copy.serverOrder, user.serverOrder);
    QVERIFY(copy.isBot);
    // An empty optional means "keep the current value", so this copy equals its source.
    QCOMPARE(user.copyWith(std::nullopt), user);
}

// "rejected" is not a recognised status and reads as Pending, while "declined" is recognised. A
// call status that is absent, null or unfamiliar gives Idle.
void TestUserRecords::readsFriendship_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("callStatus");
    // The text stops after a comma on purpose; each row appends its remaining keys and the closing
    // brace.
    const char *base = R"({"id":"f","requester_id":"a","addressee_id":"b","created_at":"2026-01-01T00:00:00Z",)";
    // The pointer is captured by value and copied into a new QByteArray on each call, so rows do
    // not affect one another.
    auto row = [base](const char *rest) { return QByteArray(base) + rest; };
    QTest::newRow("accepted, no call status")
        << row(R"("status":"accepted"})") << int(FriendshipStatus::Accepted) << int(CallStatus::Idle);
    QTest::newRow("rejected reads as pending")
        << row(R"("status":"rejected","call_status":null})") << int(FriendshipStatus::Pending) << int(CallStatus::Idle);
    QTest::newRow("blocked, ringing") << row(R"("status":"blocked","call_status":"ringing"})")
                                      << int(FriendshipStatus::Blocked) << int(CallStatus::Ringing);
    QTest::newRow("unknown call status") << row(R"("status":"declined","call_status":"busy"})")
                                         << int(FriendshipStatus::Declined) << int(CallStatus::Idle);
}

// The round trip compares parsed records, not the original text: a row that said "rejected" is
// already Pending before it is written.
void TestUserRecords::readsFriendship()
{
    QFETCH(QByteArray, json);
    QFETCH(int, status);
    QFETCH(int, callStatus);
    const Friendship friendship = Friendship::fromJson(jsonObject(json.constData()));
    QCOMPARE(int(friendship.status), status);
    QCOMPARE(int(friendship.callStatus), callStatus);
    QCOMPARE(Friendship::fromJson(friendship.toJson()), friendship);
}

// The pair helpers must give both users matching answers: each sees the other as the friend, and
// both arrive at the same room name.
void TestUserRecords::friendIdAndRoomName()
{
    const Friendship friendship = Friendship::fromJson(jsonObject(R"({"id":"f","requester_id":"a","addressee_id":"b",
        "status":"accepted","call_status":"active","call_caller_id":"a","created_at":"2026-01-01T00:00:00Z"})"));
    QCOMPARE(friendship.friendId(QStringLiteral("a")), QStringLiteral("b"));
    QCOMPARE(friendship.friendId(QStringLiteral("b")), QStringLiteral("a"));
    // An id outside the pair is not refused; it gets the requester, the same answer as for the
    // addressee.
    QCOMPARE(friendship.friendId(QStringLiteral("stranger")), QStringLiteral("a"));
    // The ids are sorted before joining, so b7 with a1 and a1 with b7 both give "dm-a1-b7".
    // Otherwise two callers could end up in different rooms.
    QCOMPARE(Friendship::roomNameForPair(QStringLiteral("b7"), QStringLiteral("a1")), QStringLiteral("dm-a1-b7"));
    QCOMPARE(Friendship::roomNameForPair(QStringLiteral("a1"), QStringLiteral("b7")), QStringLiteral("dm-a1-b7"));
    // Code-unit order: upper case sorts before lower case.
    QCOMPARE(Friendship::roomNameForPair(QStringLiteral("b"), QStringLiteral("C")), QStringLiteral("dm-C-b"));
    // The row stores the bare word "active", whereas textForm puts the type name in front.
    QCOMPARE(friendship.toJson().value(QLatin1String("call_status")).toString(), QStringLiteral("active"));
    QCOMPARE(textForm(CallStatus::Ringing), QStringLiteral("CallStatus.ringing"));
}
