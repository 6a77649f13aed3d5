/*
 * Checks how server, channel, category, role, member and invite rows turn into records and back.
 * Some stored values are read leniently, such as an unfamiliar channel type, while a malformed id
 * list is refused. Writers are compared with complete JSON objects where the set of keys matters,
 * and elsewhere by reading their output again. Color and expiry rules are tested on the records
 * themselves, with fixed inputs and times passed in where the exact boundary counts.
 */
#include "tst_server_records.h"

#include "core/errors.h"
#include "json_fixture.h"
#include "models/channel.h"
#include "models/member.h"
#include "models/permission.h"
#include "models/role.h"
#include "models/server.h"
#include "models/server_invite.h"

#include <QTest>

using namespace quenli::models;
using quenli::core::JsonTypeError;
using quenli::core::UtcTime;
using quenli::testing::jsonObject;

// A null list and an absent list both read as empty, unlike message attachments, where null stays
// distinct. The given order of ids is kept, so c2 remains before c1.
void TestServerRecords::serverOrderLists()
{
    const Server server = Server::fromJson(jsonObject(R"({"id":"s","name":"Den","owner_id":"u",
        "created_at":"2026-01-01T00:00:00Z","channel_order":["c2","c1"],"category_order":null})"));
    QCOMPARE(server.channelOrder, QStringList({ QStringLiteral("c2"), QStringLiteral("c1") }));
    QVERIFY(server.categoryOrder.isEmpty());
    QVERIFY(server.roleOrder.isEmpty());
    QVERIFY(!server.iconUrl);
    // The order lists are read but not written: channel_order was filled above and has no key
    // here, while the unset icon is written as null.
    QCOMPARE(server.toJson(), jsonObject(R"({"id":"s","name":"Den","icon_url":null,"owner_id":"u",
        "created_at":"2026-01-01T00:00:00.000000Z"})"));
    // An id list with a non-text element is broken data: fail at reading, not later.
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, Server::fromJson(jsonObject(R"({"id":"s","name":"Den","owner_id":"u",
        "created_at":"2026-01-01T00:00:00Z","role_order":["r1",2]})")));
}

// Only the exact text "voice" selects a voice channel; a capital letter or an unfamiliar word
// falls back to text. The enum travels as int, so it needs no metatype of its own.
void TestServerRecords::channelType_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("type");
    QTest::newRow("voice") << "voice" << int(ChannelType::Voice);
    QTest::newRow("text") << "text" << int(ChannelType::Text);
    QTest::newRow("capital V") << "Voice" << int(ChannelType::Text);
    QTest::newRow("other") << "stage" << int(ChannelType::Text);
}

// The base row has no type, so the inserted value is the only source of the result. The key itself
// is required; the fallback covers unfamiliar text, not absence.
void TestServerRecords::channelType()
{
    QFETCH(QString, stored);
    QFETCH(int, type);
    QJsonObject row = jsonObject(R"({"id":"c","server_id":"s","name":"general","created_at":"2026-01-01T00:00:00Z"})");
    row.insert(QLatin1String("type"), stored);
    QCOMPARE(int(Channel::fromJson(row).type), type);
}

// Sparse input shows which unset fields are written as null, and the second read shows that those
// nulls are accepted.
void TestServerRecords::writersRoundTrip()
{
    const Channel channel = Channel::fromJson(jsonObject(R"({"id":"c","server_id":"s","name":"general",
        "type":"voice","created_at":"2026-01-01T00:00:00Z"})"));
    QCOMPARE(channel.toJson(), jsonObject(R"({"id":"c","server_id":"s","name":"general","type":"voice",
        "description":null,"category_id":null,"created_at":"2026-01-01T00:00:00.000000Z"})"));
    QCOMPARE(Channel::fromJson(channel.toJson()), channel);

    const Role role = Role::fromJson(jsonObject(R"({"id":"r","server_id":"s","name":"Mod","color":"#5865F2",
        "permissions":933505,"is_default":false,"created_at":"2026-01-01T00:00:00Z"})"));
    QCOMPARE(role.toJson(), jsonObject(R"({"id":"r","server_id":"s","name":"Mod","color":"#5865F2","icon":null,
        "permissions":933505,"is_default":false,"created_at":"2026-01-01T00:00:00.000000Z"})"));
    QCOMPARE(Role::fromJson(role.toJson()), role);

    // Mask bits the client does not know, up to the sign bit, survive reading and writing.
    const Role wide
        = Role::fromJson(jsonObject(R"({"id":"r","server_id":"s","name":"Bot","permissions":-9223372036852678657,
        "is_default":false,"created_at":"2026-01-01T00:00:00Z"})"));
    // The literal is -2^63 + 2097151, which is the sign bit plus the 21 known bits. A double would
    // round it to -2^63 + 2097152, losing all known bits and setting bit 21, so the mask must pass
    // through JSON as an integer.
    QCOMPARE(wide.permissions, std::numeric_limits<qint64>::min() | Permissions::all);
    QCOMPARE(Role::fromJson(wide.toJson()).permissions, wide.permissions);

    const ChannelCategory category = ChannelCategory::fromJson(
        jsonObject(R"({"id":"k","server_id":"s","name":"Text","created_at":"2026-01-01T00:00:00Z"})"));
    // Categories and members are checked only for a stable round trip, not for their exact keys.
    QCOMPARE(ChannelCategory::fromJson(category.toJson()), category);
    const Member member = Member::fromJson(
        jsonObject(R"({"id":"m","server_id":"s","user_id":"u","joined_at":"2026-01-01T00:00:00Z"})"));
    QCOMPARE(Member::fromJson(member.toJson()), member);
}

// A color needs six hexadecimal digits once # is removed, wherever the # stands. The expected
// number has full alpha in front, so 5865F2 becomes 0xFF5865F2. Where no color is expected, the
// last column is a filler.
void TestServerRecords::displayColor_data()
{
    QTest::addColumn<QString>("color");
    QTest::addColumn<bool>("present");
    QTest::addColumn<uint>("argb");
    QTest::newRow("#5865F2") << "#5865F2" << true << 0xFF5865F2u;
    QTest::newRow("without #") << "5865F2" << true << 0xFF5865F2u;
    QTest::newRow("lower case") << "#ff0000" << true << 0xFFFF0000u;
    QTest::newRow("# in the middle") << "58#65F2" << true << 0xFF5865F2u;
    QTest::newRow("three digits") << "#abc" << false << 0u;
    QTest::newRow("empty") << "" << false << 0u;
    QTest::newRow("eight digits") << "#FF5865F2" << false << 0u;
    QTest::newRow("not hexadecimal") << "#GGGGGG" << false << 0u;
    // Without the # this is "+12 45", six characters long, so a length check alone would let it
    // through.
    QTest::newRow("sign and blanks") << "#+12 45" << false << 0u;
}

// Sets the color directly on a default role, which keeps JSON reading out of the test.
void TestServerRecords::displayColor()
{
    QFETCH(QString, color);
    QFETCH(bool, present);
    QFETCH(uint, argb);
    Role role;
    role.color = color;
    const auto shown = role.displayColor();
    QCOMPARE(shown.has_value(), present);
    // The optional may be dereferenced only when a color was expected and found.
    if (present)
        QCOMPARE(shown->rgba(), argb);
    // No color at all behaves like an unusable one.
    role.color.reset();
    QVERIFY(!role.displayColor());
}

// The expiry instant itself still counts as valid; the invite expires one microsecond later.
void TestServerRecords::inviteExpiry()
{
    const ServerInvite invite = ServerInvite::fromJson(jsonObject(R"({"id":"i","server_id":"s","code":"AbCd2345",
        "created_by":"u","created_at":"2026-01-01T00:00:00Z","expires_at":"2026-01-08T00:00:00Z"})"));
    // The row above sets expires_at, so the optional holds a value here.
    const UtcTime expiry = *invite.expiresAt;
    QVERIFY(!invite.isExpired(expiry));
    QVERIFY(invite.isValid(expiry));
    QVERIFY(invite.isExpired(expiry.addMicroseconds(1)));
    QVERIFY(!invite.isValid(expiry.addMicroseconds(1)));
    QVERIFY(!invite.recipientId);

    const ServerInvite openEnded = ServerInvite::fromJson(jsonObject(R"({"id":"i","server_id":"s","code":"AbCd2345",
        "created_by":"u","created_at":"2026-01-01T00:00:00Z","expires_at":null,"recipient_id":"u2"})"));
    // Without an expiry time even a date in the year 9999 is not too late.
    QVERIFY(!openEnded.isExpired(UtcTime::parseIso(QStringLiteral("9999-01-01T00:00:00Z"))));
    QVERIFY(openEnded.isValid());
    QCOMPARE(openEnded.recipientId, QStringLiteral("u2"));
}
