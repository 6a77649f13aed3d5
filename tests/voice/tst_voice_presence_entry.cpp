/*
 * Parses database-like JSON rows into voice presence entries and checks the fallbacks: the display
 * name first, then the username, then an empty name. Fields missing from a row must give defaults,
 * not errors.
 */
#include "tst_voice_presence_entry.h"

#include "models/voice_presence_entry.h"

#include <QJsonDocument>
#include <QTest>

using quenli::models::VoicePresenceEntry;

void TestVoicePresenceEntry::shownNameFallsBack_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("avatar");
    QTest::addColumn<bool>("muted");

    QTest::newRow("display name") << QByteArray(R"({"user_id":"u1","muted":true,"users":{"username":"ann",)"
                                                R"("display_name":"Annie","avatar_path":"avatars/a.png"}})")
                                  << QStringLiteral("Annie") << QStringLiteral("avatars/a.png") << true;
    // A null display name counts as missing, so "ann" is shown; the absent muted field reads as
    // false.
    QTest::newRow("username") << QByteArray(R"({"user_id":"u1","users":{"username":"ann","display_name":null}})")
                              << QStringLiteral("ann") << QString() << false;
    // An empty display name is no name either, and with no username left the result is empty.
    QTest::newRow("neither") << QByteArray(R"({"user_id":"u1","users":{"display_name":""}})") << QString() << QString()
                             << false;
    QTest::newRow("no user") << QByteArray(R"({"user_id":"u1","deafened":true})") << QString() << QString() << false;
}

void TestVoicePresenceEntry::shownNameFallsBack()
{
    QFETCH(QByteArray, row);
    const VoicePresenceEntry entry = VoicePresenceEntry::fromRow(QJsonDocument::fromJson(row).object());
    QCOMPARE(entry.userId, QStringLiteral("u1"));
    QTEST(entry.username, "name");
    QFETCH(QString, avatar);
    // The table writes a missing avatar as an empty string, while the entry must hold no value at
    // all.
    QCOMPARE(entry.avatarPath, avatar.isEmpty() ? std::nullopt : std::optional(avatar));
    QTEST(entry.muted, "muted");
}
