/*
 * Tests two decisions as tables: which notification mode a stored text stands for, and whether a
 * channel message is shown given the server's mode, the channel's mode, the content and the user's
 * own name. Each _data slot adds the rows, and QtTest calls the slot of the same name once per
 * row. QFETCH looks columns up by name, so its variables have to be named and typed like the
 * addColumn calls.
 */
#include "tst_notification_policy.h"

#include "services/notification_policy.h"

#include <QTest>

using quenli::services::NotificationMode;

// Registers the type with Qt's meta-type system, which QtTest needs to keep it in a table column.
Q_DECLARE_METATYPE(NotificationMode)

void TestNotificationPolicy::storedModes_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("present");
    QTest::addColumn<NotificationMode>("mode");
    // With present false the test passes nullopt instead of the empty text, and a missing setting
    // means All.
    QTest::newRow("no row") << QString() << false << NotificationMode::All;
    QTest::newRow("all") << QStringLiteral("all") << true << NotificationMode::All;
    QTest::newRow("mentions") << QStringLiteral("mentions") << true << NotificationMode::Mentions;
    QTest::newRow("muted") << QStringLiteral("muted") << true << NotificationMode::Muted;
    // Matching is exact and unrecognised text falls back to All, so a capital letter is enough to
    // lose the muting.
    QTest::newRow("letter case counts") << QStringLiteral("Muted") << true << NotificationMode::All;
    QTest::newRow("unknown text") << QStringLiteral("loud") << true << NotificationMode::All;
}

void TestNotificationPolicy::storedModes()
{
    QFETCH(QString, stored);
    QFETCH(bool, present);
    QFETCH(NotificationMode, mode);
    QCOMPARE(quenli::services::notificationModeOrAll(present ? std::optional<QString>(stored) : std::nullopt), mode);
    // The way back is checked only for texts that parse: "loud" gives All, whose stored name is
    // not "loud".
    if (quenli::services::notificationModeFromStored(stored))
        QCOMPARE(quenli::services::storedName(mode), stored);
}

void TestNotificationPolicy::channelNotice_data()
{
    QTest::addColumn<NotificationMode>("server");
    QTest::addColumn<NotificationMode>("channel");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("own");
    QTest::addColumn<bool>("shown");
    const auto all = NotificationMode::All;
    const auto mentions = NotificationMode::Mentions;
    const auto muted = NotificationMode::Muted;
    const QString hello = QStringLiteral("hello");
    const QString me = QStringLiteral("me");
    QTest::newRow("all, all") << all << all << hello << me << true;
    QTest::newRow("the channel mutes") << all << muted << hello << me << false;
    // In these rows a server mode other than All settles the result by itself; the channel's mode
    // counts only under a server set to All. So Mentions on the server still shows "hi @me" in a
    // muted channel.
    QTest::newRow("a muted server wins over the channel") << muted << all << hello << me << false;
    QTest::newRow("a mentions server wins over a muted channel")
        << mentions << muted << QStringLiteral("hi @me") << me << true;
    QTest::newRow("mentions without a mention") << all << mentions << hello << me << false;
    // Punctuation directly after the name does not spoil the mention.
    QTest::newRow("mentions naming the user") << all << mentions << QStringLiteral("hi @me!") << me << true;
    QTest::newRow("mentions naming everyone") << mentions << all << QStringLiteral("@everyone up") << me << true;
    QTest::newRow("mentions of another name") << all << mentions << QStringLiteral("hi @ann") << me << false;
    QTest::newRow("a name without the at sign") << all << mentions << QStringLiteral("hi me") << me << false;
    // The empty name becomes nullopt in channelNotice, so "@me" has nothing to match and the
    // message stays hidden.
    QTest::newRow("mentions without the own name") << all << mentions << QStringLiteral("@me") << QString() << false;
    QTest::newRow("all needs no own name") << all << all << hello << QString() << true;
}

void TestNotificationPolicy::channelNotice()
{
    QFETCH(NotificationMode, server);
    QFETCH(NotificationMode, channel);
    QFETCH(QString, content);
    QFETCH(QString, own);
    QFETCH(bool, shown);
    const std::optional<QString> ownUsername = own.isEmpty() ? std::nullopt : std::optional<QString>(own);
    QCOMPARE(quenli::services::decideChannelNotice(server, channel, content, ownUsername), shown);
}
