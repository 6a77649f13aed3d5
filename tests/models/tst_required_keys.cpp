/*
 * Checks that a row with one absent or malformed key is refused, and that the error names that
 * key. A table keyed by record name supplies a readable row and a reading function for each record
 * type. Every test case first reads the intact row, then removes or replaces a single key and
 * reads again. The first read matters: without it a broken sample row could fail for its own
 * reasons and hide what the change did. New cases need a record name that exists in the reader
 * table.
 */
#include "tst_required_keys.h"

#include "core/errors.h"
#include "json_fixture.h"
#include "models/channel.h"
#include "models/extension_listing.h"
#include "models/friendship.h"
#include "models/member.h"
#include "models/message.h"
#include "models/message_reaction.h"
#include "models/role.h"
#include "models/server.h"
#include "models/server_extension.h"
#include "models/server_invite.h"
#include "models/slash_command.h"
#include "models/user.h"

#include <QJsonArray>
#include <QTest>

#include <functional>

using namespace quenli::models;
using quenli::core::JsonTypeError;
using quenli::testing::jsonObject;

namespace {

// Erases the record type behind a function, so one test body can drive all fourteen readers. The
// parsed record is thrown away, as only success or an exception matters.
struct Reader {
    const char *json; // a complete, readable row
    std::function<void(const QJsonObject &)> read;
};

// Maps a record name to its sample. The names are repeated as plain text in the test rows, and
// both spellings must match.
const QHash<QString, Reader> &readers()
{
    // Built on the first call and shared by later ones. The samples leave out many optional keys,
    // such as content in Message, so reading them also shows that those keys may be absent.
    static const QHash<QString, Reader> table {
        { QStringLiteral("User"), { R"({"id":"u","username":"ana"})", [](auto &o) { User::fromJson(o); } } },
        { QStringLiteral("Friendship"),
            { R"({"id":"f","requester_id":"a","addressee_id":"b","status":"pending","created_at":"2026-01-01T00:00:00Z"})",
                [](auto &o) { Friendship::fromJson(o); } } },
        { QStringLiteral("Server"),
            { R"({"id":"s","name":"n","owner_id":"u","created_at":"2026-01-01T00:00:00Z"})",
                [](auto &o) { Server::fromJson(o); } } },
        { QStringLiteral("Channel"),
            { R"({"id":"c","server_id":"s","name":"n","type":"text","created_at":"2026-01-01T00:00:00Z"})",
                [](auto &o) { Channel::fromJson(o); } } },
        { QStringLiteral("ChannelCategory"),
            { R"({"id":"k","server_id":"s","name":"n","created_at":"2026-01-01T00:00:00Z"})",
                [](auto &o) { ChannelCategory::fromJson(o); } } },
        { QStringLiteral("Member"),
            { R"({"id":"m","server_id":"s","user_id":"u","joined_at":"2026-01-01T00:00:00Z"})",
                [](auto &o) { Member::fromJson(o); } } },
        { QStringLiteral("Role"),
            { R"({"id":"r","server_id":"s","name":"n","permissions":1,"is_default":true,"created_at":"2026-01-01T00:00:00Z"})",
                [](auto &o) { Role::fromJson(o); } } },
        { QStringLiteral("ServerInvite"),
            { R"({"id":"i","server_id":"s","code":"AbCd2345","created_by":"u","created_at":"2026-01-01T00:00:00Z"})",
                [](auto &o) { ServerInvite::fromJson(o); } } },
        { QStringLiteral("Message"),
            { R"({"id":"m","channel_id":"c","user_id":"u","created_at":"2026-01-01T00:00:00Z"})",
                [](auto &o) { Message::fromJson(o); } } },
        { QStringLiteral("DirectMessage"),
            { R"({"id":"d","sender_id":"a","recipient_id":"b","created_at":"2026-01-01T00:00:00Z"})",
                [](auto &o) { DirectMessage::fromJson(o); } } },
        { QStringLiteral("MessageReaction"),
            { R"({"id":"r","message_id":"m","user_id":"u","emoji":"x","created_at":"2026-01-01T00:00:00Z"})",
                [](auto &o) { MessageReaction::fromJson(o); } } },
        { QStringLiteral("ServerExtension"),
            { R"({"id":"i","extension_id":"e"})", [](auto &o) { ServerExtension::fromJson(o); } } },
        { QStringLiteral("SlashCommand"),
            { R"({"id":"x","extension_id":"e","command":"c","description":"d"})",
                [](auto &o) { SlashCommand::fromJson(o); } } },
        { QStringLiteral("ExtensionListing"), { R"({"id":"e"})", [](auto &o) { ExtensionListing::fromJson(o); } } },
    };
    return table;
}

} // namespace

// Lists the single change made in each case. Required keys are removed or set to null; optional
// ones appear with a value of the wrong kind, because being optional does not make a bad value
// acceptable.
void TestRequiredKeys::missingOrWrongKindFailsTheRow_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value"); // JSON of the replacement; empty removes the key
    // Values are JSON source text, so a JSON string carries its own quotes: "\"7\"" is the text 7,
    // while "7" is the number. Role permissions fail for both a quoted number and the fraction
    // 1.5.
    const struct {
        const char *record;
        const char *key;
        const char *value;
    } rows[] = {
        { "User", "id", "" },
        { "User", "username", "null" },
        { "User", "created_at", "\"yesterday\"" },
        { "User", "is_bot", "\"yes\"" },
        { "Friendship", "status", "" },
        { "Friendship", "created_at", "" },
        { "Friendship", "addressee_id", "7" },
        { "Server", "owner_id", "" },
        { "Server", "created_at", "null" },
        { "Channel", "type", "" },
        { "Channel", "type", "1" },
        { "ChannelCategory", "name", "" },
        { "Member", "joined_at", "" },
        { "Role", "permissions", "" },
        { "Role", "permissions", "\"7\"" },
        { "Role", "permissions", "1.5" },
        { "Role", "is_default", "null" },
        { "ServerInvite", "created_by", "" },
        { "ServerInvite", "created_at", "\"soon\"" },
        { "Message", "user_id", "" },
        { "Message", "created_at", "" },
        { "Message", "content", "5" },
        { "Message", "pinned_at", "\"never\"" },
        { "DirectMessage", "recipient_id", "" },
        { "MessageReaction", "emoji", "" },
        { "MessageReaction", "message_table", "0" },
        { "ServerExtension", "extension_id", "" },
        { "ServerExtension", "enabled", "\"true\"" },
        { "ServerExtension", "extensions", "[]" },
        { "SlashCommand", "description", "" },
        { "ExtensionListing", "id", "" },
        { "ExtensionListing", "permissions", "\"all\"" },
    };
    for (const auto &row : rows) {
        // The title joins record, key and value, which keeps several cases for one key apart, for
        // example "Channel type absent" and "Channel type 1".
        QTest::addRow("%s %s %s", row.record, row.key, *row.value ? row.value : "absent")
            << QString::fromLatin1(row.record) << QString::fromLatin1(row.key) << QByteArray(row.value);
    }
}

// Damages a fresh copy of the sample in each case, so no case sees another's change.
void TestRequiredKeys::missingOrWrongKindFailsTheRow()
{
    QFETCH(QString, record);
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    // On a const QHash, operator[] returns a copy, and the reference keeps it alive to the end of
    // the function. An unknown name would give a default Reader with a null json pointer and an
    // empty function.
    const Reader &reader = readers()[record];
    QJsonObject row = jsonObject(reader.json);
    reader.read(row); // the complete row reads

    // Empty bytes mean removal. They cannot be mistaken for an empty JSON string, which is two
    // quote characters.
    if (value.isEmpty())
        row.remove(key);
    else
        row.insert(key, QJsonDocument::fromJson("[" + value + "]").array().at(0));
    // Only JsonTypeError is caught, so another exception type does not count as a refusal.
    try {
        reader.read(row);
        // Reached only when the damaged row was accepted.
        QFAIL("the row was read");
    } catch (const JsonTypeError &error) {
        // Comparing the key rules out a pass caused by some other field. For created_at set to
        // "yesterday", the reported key must be created_at.
        QCOMPARE(error.key(), key);
    }
}
