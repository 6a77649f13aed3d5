/*
 * Feeds small JSON objects to the fromJson functions of the extension records and checks the
 * resulting fields. The cases cover three outcomes: a missing or null value falls back to a
 * default or stays unset, a well-formed value is copied, and a value of the wrong type throws
 * JsonTypeError instead of being converted.
 */
#include "tst_extension_records.h"

#include "core/errors.h"
#include "json_fixture.h"
#include "models/extension_listing.h"
#include "models/server_extension.h"
#include "models/slash_command.h"

#include <QTest>

using namespace quenli::models;
using quenli::core::JsonTypeError;
using quenli::testing::jsonObject;

void TestExtensionRecords::serverExtension()
{
    // With a null extensions object the record still parses: the name becomes Extension, enabled
    // is true and the webhook stays unset.
    const ServerExtension bare
        = ServerExtension::fromJson(jsonObject(R"({"id":"i","extension_id":"e","server_id":"s","extensions":null})"));
    QCOMPARE(bare.name, QStringLiteral("Extension"));
    QVERIFY(bare.permissions.isEmpty());
    QVERIFY(bare.enabled);
    QVERIFY(!bare.webhookUrl);

    // Fields come from two levels: enabled and update_reason from the outer row, name,
    // permissions, version and bot name from the nested extensions object.
    const ServerExtension full = ServerExtension::fromJson(jsonObject(R"({"id":"i","extension_id":"e",
        "server_id":null,"enabled":false,"update_reason":"new perms","extensions":{"id":"e","name":"Poll",
        "icon_url":"https://x/i.png","description":"d","version":"1.2","permissions":["send_messages"],
        "webhook_url":"https://x/hook","bot_display_name":"PollBot"}})"));
    QCOMPARE(full.name, QStringLiteral("Poll"));
    QVERIFY(!full.enabled);
    QCOMPARE(full.updateReason, QStringLiteral("new perms"));
    QCOMPARE(full.permissions, QStringList({ QStringLiteral("send_messages") }));
    QCOMPARE(full.botDisplayName, QStringLiteral("PollBot"));
    QCOMPARE(full.version, QStringLiteral("1.2"));

    // A null server_id is accepted above, but a number is not.
    QVERIFY_THROWS_EXCEPTION(
        JsonTypeError, ServerExtension::fromJson(jsonObject(R"({"id":"i","extension_id":"e","server_id":7})")));
    // One element of the wrong type fails the whole record; it isn't skipped.
    QVERIFY_THROWS_EXCEPTION(JsonTypeError,
        ServerExtension::fromJson(jsonObject(R"({"id":"i","extension_id":"e","extensions":{"permissions":[1]}})")));
}

void TestExtensionRecords::slashCommand()
{
    const SlashCommand command = SlashCommand::fromJson(
        jsonObject(R"({"id":"x","extension_id":"e","command":"poll","description":"Start a poll"})"));
    QCOMPARE(command.command, QStringLiteral("poll"));
    // The JSON has no hint for arguments, which leaves the field unset and is no error.
    QVERIFY(!command.argsHint);
    // A numeric id isn't turned into a string.
    QVERIFY_THROWS_EXCEPTION(JsonTypeError,
        SlashCommand::fromJson(jsonObject(R"({"id":1,"extension_id":"e","command":"poll","description":"d"})")));
}

void TestExtensionRecords::listing()
{
    // The username wins over the display name when both are present. The votes aren't in the JSON;
    // they are passed as arguments, here 3 up and 1 down.
    const ExtensionListing byUsername = ExtensionListing::fromJson(
        jsonObject(R"({"id":"e","users":{"username":"ana","display_name":"Ana"},"screenshots":null})"), 3, 1);
    QCOMPARE(byUsername.author, QStringLiteral("ana"));
    QCOMPARE(byUsername.name, QStringLiteral("Extension"));
    QCOMPARE(byUsername.upvotes, 3);
    QCOMPARE(byUsername.downvotes, 1);

    // A null username falls back to the display name, and votes left out count as 0.
    const ExtensionListing byDisplayName = ExtensionListing::fromJson(
        jsonObject(R"({"id":"e","name":"Poll","users":{"username":null,"display_name":"Ana"},"category":"fun"})"));
    QCOMPARE(byDisplayName.author, QStringLiteral("Ana"));
    QCOMPARE(byDisplayName.category, QStringLiteral("fun"));
    QCOMPARE(byDisplayName.upvotes, 0);

    // Without a user object the author is unset, not an empty name.
    QVERIFY(!ExtensionListing::fromJson(jsonObject(R"({"id":"e","users":null})")).author);
    QVERIFY_THROWS_EXCEPTION(
        JsonTypeError, ExtensionListing::fromJson(jsonObject(R"({"id":"e","screenshots":["a",{}]})")));
    QVERIFY_THROWS_EXCEPTION(
        JsonTypeError, ExtensionListing::fromJson(jsonObject(R"({"id":"e","long_description":5})")));
}
