/*
 * Fixes the numeric layout of permissions and the arithmetic on masks made from them. A data table
 * drives one check per permission, covering its bit, texts and category; the other slots then
 * build masks from those bits and compare them with literal numbers. The literals are deliberate
 * duplicates of values held by the models, so a renumbered or dropped permission shows up as a
 * failed comparison. Masks are signed 64-bit integers, which makes bit 63 the sign bit and part of
 * the tested range.
 */
#include "tst_permissions.h"

#include "models/permission.h"

#include <QTest>

using namespace quenli::models;

// Test columns store values through Qt's metatype system, so Permission is declared to it before
// addColumn and QFETCH use the type.
Q_DECLARE_METATYPE(quenli::models::Permission)

void TestPermissions::bitsArePinned_data()
{
    // Stored masks depend on these numbers: a change here corrupts every role in the backend.
    QTest::addColumn<Permission>("permission");
    QTest::addColumn<int>("bit");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("textForm");
    // A plain local table keeps each permission on one line; name serves both as the row title and
    // as the end of the expected text form, such as "Permission.speak".
    const struct {
        Permission::Value value;
        int bit;
        const char *label;
        const char *category;
        const char *name;
    } rows[] = {
        { Permission::ViewChannel, 0, "View Channel", "Channel", "viewChannel" },
        { Permission::ManageChannels, 1, "Manage Channels", "General", "manageChannels" },
        { Permission::ManageServer, 2, "Manage Server", "General", "manageServer" },
        { Permission::ManageRoles, 3, "Manage Roles", "General", "manageRoles" },
        { Permission::ManageInvites, 4, "Manage Invites", "General", "manageInvites" },
        { Permission::KickMembers, 5, "Kick Members", "General", "kickMembers" },
        { Permission::BanMembers, 6, "Ban Members", "General", "banMembers" },
        { Permission::SendMessages, 7, "Send Messages", "Text", "sendMessages" },
        { Permission::ManageMessages, 8, "Manage Messages", "Text", "manageMessages" },
        { Permission::AttachFiles, 9, "Attach Files", "Text", "attachFiles" },
        { Permission::MentionEveryone, 10, "Mention Everyone", "Text", "mentionEveryone" },
        { Permission::PinMessages, 11, "Pin Messages", "Text", "pinMessages" },
        { Permission::Connect, 12, "Connect", "Voice", "connect" },
        { Permission::Speak, 13, "Speak", "Voice", "speak" },
        { Permission::MuteMembers, 14, "Mute Members", "Voice", "muteMembers" },
        { Permission::DeafenMembers, 15, "Deafen Members", "Voice", "deafenMembers" },
        { Permission::MoveMembers, 16, "Move Members", "Voice", "moveMembers" },
        { Permission::UseCamera, 17, "Use Camera", "Voice", "useCamera" },
        { Permission::ScreenShare, 18, "Screen Share", "Voice", "screenShare" },
        { Permission::EmbedLinks, 19, "Embed Links", "Text", "embedLinks" },
        { Permission::ManageExtensions, 20, "Manage Extensions", "General", "manageExtensions" },
    };
    // Adding a permission without a row here fails at this point, before any row is registered.
    QCOMPARE(std::size(rows), std::size_t(Permission::count));
    for (const auto &row : rows) {
        QTest::newRow(row.name) << Permission(row.value) << row.bit << QString::fromLatin1(row.label)
                                << QString::fromLatin1(row.category)
                                << QStringLiteral("Permission.") + QLatin1String(row.name);
    }
}

// Runs once per row of the data function, which has to supply all five columns under these names
// and types.
void TestPermissions::bitsArePinned()
{
    QFETCH(Permission, permission);
    QFETCH(int, bit);
    QFETCH(QString, label);
    QFETCH(QString, category);
    QFETCH(QString, textForm);
    QCOMPARE(permission.bit(), bit);
    QCOMPARE(permission.label(), label);
    QCOMPARE(categoryName(permission.category()), category);
    QCOMPARE(permission.textForm(), textForm);
    // The bit doubles as an index, so values() must list permissions in bit order: Speak, bit 13,
    // is at position 13.
    QCOMPARE(Permission::values().at(bit), permission);
    QVERIFY(permission.isSet(qint64(1) << bit));
    // The mask has every bit except the tested one. The qint64 cast makes the shift and the
    // complement 64 bits wide; for bit 2 the two masks are 4 and ~4.
    QVERIFY(!permission.isSet(~(qint64(1) << bit)));
    QVERIFY(permission.isSet(Permissions::all));
    QVERIFY(!permission.isSet(0));
}

// List comparison includes order. Members follow bit order within a category, which puts
// ManageExtensions, bit 20, last in the general list.
void TestPermissions::categoryLists()
{
    using P = Permission;
    QCOMPARE(P::general(),
        QList<P>({ P::ManageChannels, P::ManageServer, P::ManageRoles, P::ManageInvites, P::KickMembers, P::BanMembers,
            P::ManageExtensions }));
    QCOMPARE(P::text(),
        QList<P>(
            { P::SendMessages, P::ManageMessages, P::AttachFiles, P::MentionEveryone, P::PinMessages, P::EmbedLinks }));
    QCOMPARE(P::voice(),
        QList<P>(
            { P::Connect, P::Speak, P::MuteMembers, P::DeafenMembers, P::MoveMembers, P::UseCamera, P::ScreenShare }));
    QCOMPARE(P::channel(), QList<P>({ P::ViewChannel }));

    // The set drops equal entries, so its size reaches count only if that many permissions differ
    // in hash and equality.
    QSet<P> all;
    for (P permission : P::values())
        all.insert(permission);
    QCOMPARE(all.size(), P::count);
}

// Each constant is rebuilt by granting permissions one at a time and is also compared with its
// decimal value.
void TestPermissions::maskConstants()
{
    qint64 every = 0;
    for (Permission permission : Permission::values())
        every = Permissions::grant(every, permission);
    QCOMPARE(every, Permissions::all);
    // Bits 0 to 20 are set: 2^21 - 1 = 2097151.
    QCOMPARE(Permissions::all, qint64(2097151));

    using P = Permission;
    qint64 fresh = 0;
    for (P permission : { P::ViewChannel, P::SendMessages, P::AttachFiles, P::MentionEveryone, P::PinMessages,
             P::Connect, P::Speak, P::UseCamera, P::ScreenShare, P::EmbedLinks })
        fresh = Permissions::grant(fresh, permission);
    QCOMPARE(fresh, Permissions::newRole);
    // The ten bits are 0, 7, 9 to 13 and 17 to 19: 1 + 128 + 15872 + 917504 = 933505.
    QCOMPARE(Permissions::newRole, qint64(933505));
}

// Grant and remove must touch one bit only, whatever else the mask holds.
void TestPermissions::maskOperations()
{
    QVERIFY(Permission(Permission::ViewChannel).isSet(1));
    QVERIFY(!Permission(Permission::ManageChannels).isSet(1));
    QCOMPARE(Permissions::remove(Permissions::all, Permission::ViewChannel), qint64(2097150));
    // Mask 2 lacks bit 0, so nothing changes; toggling instead of clearing would give 3.
    QCOMPARE(Permissions::remove(2, Permission::ViewChannel), qint64(2));

    // Bits of data the client does not know survive grants and removals.
    const qint64 foreign = (qint64(1) << 40) | (qint64(1) << 63);
    QCOMPARE(Permissions::remove(foreign | 1, Permission::ViewChannel), foreign);
    QCOMPARE(Permissions::grant(foreign, Permission::ManageExtensions), foreign | (qint64(1) << 20));

    // Raw bit numbers outside the mask change nothing and never read as set.
    QVERIFY(Permissions::isBitSet(foreign, 63));
    // Shifting a 64-bit value by 64 or by a negative count is undefined in C++, so such numbers
    // need a range check before the shift. With -1 every real bit is set, yet the answer is still
    // false.
    QVERIFY(!Permissions::isBitSet(-1, 64));
    QVERIFY(!Permissions::isBitSet(-1, -1));
    QCOMPARE(Permissions::withBit(5, 64), qint64(5));
    QCOMPARE(Permissions::withoutBit(-1, 200), qint64(-1));
    // Bit 63 is the sign: clearing it in -1 leaves the 63 lower bits set, the largest qint64.
    QCOMPARE(Permissions::withoutBit(-1, 63), std::numeric_limits<qint64>::max());
}
