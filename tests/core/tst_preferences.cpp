#include "tst_preferences.h"

#include "core/preferences.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using quenli::core::Preferences;

void TestPreferences::survivesRestartWithEveryKind()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/prefs.json"));
    {
        Preferences prefs(path);
        QVERIFY(prefs.setString(QStringLiteral("theme_mode"), QStringLiteral("light")));
        QVERIFY(prefs.setBool(QStringLiteral("quenli-notif-enabled"), false));
        QVERIFY(prefs.setInt(QStringLiteral("big"), 9007199254740993LL)); // beyond a double's exact range
        QVERIFY(prefs.setDouble(QStringLiteral("quenli-sidebar-width"), 260.5));
        QVERIFY(prefs.setDouble(QStringLiteral("whole"), 3.0));
        QVERIFY(prefs.setStringList(QStringLiteral("quenli-quick-reactions"), { QStringLiteral("👍"), QString() }));
        QVERIFY(prefs.setString(QStringLiteral("a/b"), QStringLiteral("slash key")));
    }
    Preferences again(path);
    QCOMPARE(again.getString(QStringLiteral("theme_mode")), QStringLiteral("light"));
    QCOMPARE(again.getBool(QStringLiteral("quenli-notif-enabled")), false);
    QCOMPARE(again.getInt(QStringLiteral("big")), 9007199254740993LL);
    QCOMPARE(again.getDouble(QStringLiteral("quenli-sidebar-width")), 260.5);
    QCOMPARE(again.kind(QStringLiteral("whole")), Preferences::Kind::Double);
    QCOMPARE(
        again.getStringList(QStringLiteral("quenli-quick-reactions")), QStringList({ QStringLiteral("👍"), QString() }));
    QCOMPARE(again.getString(QStringLiteral("a/b")), QStringLiteral("slash key"));
}

void TestPreferences::tellsAbsentFromWrongKind()
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("p.json")));
    prefs.setInt(QStringLiteral("n"), 5);
    QCOMPARE(prefs.kind(QStringLiteral("n")), Preferences::Kind::Int);
    QCOMPARE(prefs.kind(QStringLiteral("missing")), Preferences::Kind::Absent);
    QVERIFY(!prefs.getString(QStringLiteral("n")));
    QVERIFY(!prefs.getDouble(QStringLiteral("n")));
    QVERIFY(!prefs.getString(QStringLiteral("missing")));
}

void TestPreferences::removalPersists()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.json"));
    {
        Preferences prefs(path);
        prefs.setString(QStringLiteral("keep"), QStringLiteral("1"));
        prefs.setString(QStringLiteral("drop"), QStringLiteral("2"));
        QVERIFY(prefs.remove(QStringLiteral("drop")));
        QVERIFY(prefs.remove(QStringLiteral("never-set")));
    }
    Preferences again(path);
    QCOMPARE(again.keys(), QStringList { QStringLiteral("keep") });
}

void TestPreferences::unchangedValueWritesNothing()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("sub"));
    const QString path = folder + QStringLiteral("/prefs.json");
    Preferences prefs(path);
    const auto setAll = [&prefs](const QString &text) {
        return prefs.setString(QStringLiteral("s"), text) && prefs.setBool(QStringLiteral("b"), true)
            && prefs.setInt(QStringLiteral("i"), 7) && prefs.setDouble(QStringLiteral("d"), 0.5)
            && prefs.setStringList(QStringLiteral("l"), { QStringLiteral("x") });
    };
    QVERIFY(setAll(QStringLiteral("one")));

    // The same values again leave the file alone (here: do not bring it back).
    QVERIFY(QFile::remove(path));
    QVERIFY(setAll(QStringLiteral("one")));
    QVERIFY(!QFile::exists(path));
    // A value of another kind under a key is a change.
    QVERIFY(prefs.setString(QStringLiteral("i"), QStringLiteral("7")));
    QVERIFY(QFile::exists(path));

    // After a failed write the same value is written again.
    QVERIFY(QDir(folder).removeRecursively());
    {
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    QVERIFY(!prefs.setString(QStringLiteral("s"), QStringLiteral("two")));
    QVERIFY(QFile::remove(folder));
    QVERIFY(prefs.setString(QStringLiteral("s"), QStringLiteral("two")));
    QCOMPARE(Preferences(path).getString(QStringLiteral("s")), QStringLiteral("two"));
}

void TestPreferences::fileIsOwnerOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.json"));
    Preferences prefs(path);
    prefs.setString(QStringLiteral("k"), QStringLiteral("v"));
    const auto permissions = QFile(path).permissions();
    QVERIFY(permissions & QFileDevice::ReadOwner);
    QVERIFY(!(permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther)));
}

void TestPreferences::damagedFileIsSetAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.json"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"version\":1,\"values\":{\"k\":{\"string\":\"tru");
    }
    Preferences prefs(path);
    QVERIFY(prefs.keys().isEmpty());
    QVERIFY(QFile::exists(path + QStringLiteral(".corrupt")));
    QVERIFY(prefs.setString(QStringLiteral("k"), QStringLiteral("fresh")));
    QCOMPARE(Preferences(path).getString(QStringLiteral("k")), QStringLiteral("fresh"));
}

void TestPreferences::killedSaveNeverCorrupts()
{
    // A child saves a large store over and over and is killed mid-way; the file
    // must then hold one complete generation, never a torn or empty one.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.json"));
    const QString filler(20000, QLatin1Char('x'));
    {
        Preferences prefs(path);
        prefs.setString(QStringLiteral("filler"), filler);
        prefs.setInt(QStringLiteral("generation"), 0);
    }
    for (int round = 0; round < 5; ++round) {
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            Preferences prefs(path);
            for (qint64 i = 1;; ++i)
                prefs.setInt(QStringLiteral("generation"), i);
        }
        usleep(20000 + round * 7000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        Preferences after(path);
        QCOMPARE(after.getString(QStringLiteral("filler")), filler);
        QVERIFY(after.getInt(QStringLiteral("generation")).has_value());
        QVERIFY(!QFile::exists(path + QStringLiteral(".corrupt")));
    }
}
