/*
 * Feeds small JSON rows to the message, attachment, direct message and reaction readers, then
 * checks the fields and the JSON written back. Comparisons use whole objects, so an extra or
 * absent key fails as surely as a wrong value. Each slot builds its own immutable records and
 * shares nothing with the others, so they can run in any order. Several checks write a record and
 * read it again, which ties the reader and the writer to the same format.
 */
#include "tst_message_records.h"

#include "core/errors.h"
#include "json_fixture.h"
#include "models/message.h"
#include "models/message_reaction.h"

#include <QJsonArray>
#include <QTest>

using namespace quenli::models;
using quenli::core::JsonTypeError;
using quenli::core::UtcTime;
using quenli::testing::jsonObject;

// The list is an optional: an empty array gives a present but empty list, null gives no value.
// Writing has to keep the two apart, or saving a row would turn [] into null.
void TestMessageRecords::attachmentsNullVersusEmpty()
{
    const Message empty = Message::fromJson(jsonObject(R"({"id":"m","channel_id":"c","user_id":"u",
        "attachments":[],"created_at":"2026-01-01T00:00:00Z"})"));
    QVERIFY(empty.attachments.has_value());
    QVERIFY(empty.attachments->isEmpty());
    QCOMPARE(empty.toJson().value(QLatin1String("attachments")), QJsonValue(QJsonArray()));

    const Message none = Message::fromJson(jsonObject(R"({"id":"m","channel_id":"c","user_id":"u",
        "attachments":null,"created_at":"2026-01-01T00:00:00Z"})"));
    QVERIFY(!none.attachments.has_value());
    QVERIFY(none.toJson().value(QLatin1String("attachments")).isNull());
    QVERIFY(none != empty);

    // One element of the wrong kind fails the whole message; the good first attachment is not
    // returned alone.
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, Message::fromJson(jsonObject(R"({"id":"m","channel_id":"c",
        "user_id":"u","attachments":[{"path":"messages/a"},"b"],"created_at":"2026-01-01T00:00:00Z"})")));
    // A single attachment object is not taken as a list of one.
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, Message::fromJson(jsonObject(R"({"id":"m","channel_id":"c",
        "user_id":"u","attachments":{"path":"messages/a"},"created_at":"2026-01-01T00:00:00Z"})")));
}

// Unset keys fall in two groups: content and attachments are written as null, while reply_to,
// pinned_at and pinned_by are left out.
void TestMessageRecords::writerKeys()
{
    const Message plain = Message::fromJson(jsonObject(R"({"id":"m","channel_id":"c","user_id":"u",
        "created_at":"2026-01-01T00:00:00Z"})"));
    // The time gains six fractional digits, so 00:00:00Z is written as 00:00:00.000000Z.
    QCOMPARE(plain.toJson(), jsonObject(R"({"id":"m","channel_id":"c","user_id":"u","content":null,
        "attachments":null,"created_at":"2026-01-01T00:00:00.000000Z"})"));

    // The pin time ends in a single microsecond, which would vanish if times were kept in
    // milliseconds.
    const Message full = Message::fromJson(jsonObject(R"({"id":"m","channel_id":"c","user_id":"u","content":"hi",
        "attachments":[{"path":"messages/c/u/1-a.png","type":"image","filename":"a.png"}],"reply_to":"m0",
        "pinned_at":"2026-01-02T00:00:00.000001Z","pinned_by":"u2","created_at":"2026-01-01T00:00:00Z"})"));
    QCOMPARE(full.toJson(), jsonObject(R"({"id":"m","channel_id":"c","user_id":"u","content":"hi",
        "attachments":[{"path":"messages/c/u/1-a.png","type":"image","filename":"a.png"}],"reply_to":"m0",
        "pinned_at":"2026-01-02T00:00:00.000001Z","pinned_by":"u2","created_at":"2026-01-01T00:00:00.000000Z"})"));
    QCOMPARE(Message::fromJson(full.toJson()), full);
}

// Absent and null text both become empty strings, even for path. The upload time stays optional,
// and its key appears in the output only when it was read.
void TestMessageRecords::attachmentDefaults()
{
    const Attachment only = Attachment::fromJson(jsonObject(R"({"path":"messages/x"})"));
    QCOMPARE(only.type, QString());
    QCOMPARE(only.filename, QString());
    QVERIFY(!only.uploadedAt);
    QCOMPARE(only.toJson(), jsonObject(R"({"path":"messages/x","type":"","filename":""})"));

    const Attachment nulls = Attachment::fromJson(jsonObject(R"({"path":null,"type":null,"filename":null,
        "uploaded_at":"2026-01-01T00:00:00Z"})"));
    QCOMPARE(nulls.path, QString());
    QCOMPARE(nulls.toJson(), jsonObject(R"({"path":"","type":"","filename":"",
        "uploaded_at":"2026-01-01T00:00:00.000000Z"})"));
}

// Pinning and unpinning return changed copies, so the const original can be compared with them
// afterwards.
void TestMessageRecords::pinForms()
{
    const Message pinned = Message::fromJson(jsonObject(R"({"id":"m","channel_id":"c","user_id":"u","content":"x",
        "pinned_at":"2026-01-02T00:00:00Z","pinned_by":"other","created_at":"2026-01-01T00:00:00Z"})"));
    const UtcTime at = UtcTime::parseIso(QStringLiteral("2026-02-01T00:00:00Z"));
    const Message repinned = pinned.withPin(at, QStringLiteral("me"));
    QCOMPARE(repinned.pinnedAt, at);
    QCOMPARE(repinned.pinnedBy, QStringLiteral("me"));
    QCOMPARE(repinned.content, pinned.content);
    // Time and user are the only differences left by a new pin, so removing either pin gives equal
    // messages.
    QCOMPARE(repinned.withoutPin(), pinned.withoutPin());

    const Message unpinned = pinned.withoutPin();
    QVERIFY(!unpinned.pinnedAt);
    QVERIFY(!unpinned.pinnedBy);
    // Unpinning a message that has no pin changes nothing.
    QCOMPARE(unpinned.withoutPin(), unpinned);
    QVERIFY(!unpinned.toJson().contains(QLatin1String("pinned_at")));
}

void TestMessageRecords::directMessageAndReaction()
{
    const DirectMessage dm = DirectMessage::fromJson(jsonObject(R"({"id":"d","sender_id":"a","recipient_id":"b",
        "content":"yo","created_at":"2026-01-01T00:00:00Z"})"));
    QCOMPARE(dm.toJson(), jsonObject(R"({"id":"d","sender_id":"a","recipient_id":"b","content":"yo",
        "attachments":null,"created_at":"2026-01-01T00:00:00.000000Z"})"));
    // The creation time serves only as a ready UtcTime; pinning and then unpinning must restore
    // the original.
    QCOMPARE(dm.withPin(dm.createdAt, QStringLiteral("a")).withoutPin(), dm);

    const MessageReaction reaction = MessageReaction::fromJson(jsonObject(R"({"id":"r","message_id":"m",
        "user_id":"u","emoji":"🔥","created_at":"2026-01-01T00:00:00Z"})"));
    // The row has no message_table, so the reader fills in "messages", and the writer then states
    // it explicitly.
    QCOMPARE(reaction.messageTable, QStringLiteral("messages"));
    QCOMPARE(reaction.emoji, QStringLiteral("🔥"));
    QCOMPARE(reaction.toJson().value(QLatin1String("message_table")).toString(), QStringLiteral("messages"));
    QCOMPARE(MessageReaction::fromJson(reaction.toJson()), reaction);
}
