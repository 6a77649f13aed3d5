/*
 * Checks the Linux side of the host: turning raw arguments into strings, finding a toast click
 * among them, writing and reading the autostart entry, mapping application states and choosing the
 * folder a file dialog opens in. Slots ending in _data supply the rows for the test of the same
 * name. The tests need no order among themselves: those that touch files use a temporary folder,
 * and the dialog test puts back the environment it changes.
 */
#include "tst_linux_plugins.h"

#include "launch_arguments.h"
#include "platform/linux/desktop_services.h"
#include "platform/linux/freedesktop_toasts.h"
#include "platform/linux/lifecycle.h"
#include "platform/linux/xdg_autostart.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using quenli::platform::linuxos::XdgAutostart;

// An argument that is not valid UTF-8 becomes an empty string in its own place, so the ones after
// it keep their index.
void TestLinuxPlugins::launchArguments_data()
{
    QTest::addColumn<QList<QByteArray>>("argv");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("none") << QList<QByteArray> {} << QStringList {};
    QTest::newRow("plain and spaced") << QList<QByteArray> { "a", "b c" } << QStringList { u"a"_qs, u"b c"_qs };
    QTest::newRow("utf-8 kept") << QList<QByteArray> { "\xc3\xbc" } << QStringList { u"ü"_qs };
    QTest::newRow("empty kept") << QList<QByteArray> { "", "x" } << QStringList { QString(), u"x"_qs };
    QTest::newRow("invalid byte in place")
        << QList<QByteArray> { "a", "b\xff", "c" } << QStringList { u"a"_qs, QString(), u"c"_qs };
    // These bytes would encode U+D800, half of a surrogate pair, which UTF-8 does not allow.
    QTest::newRow("encoded surrogate") << QList<QByteArray> { "\xed\xa0\x80" } << QStringList { QString() };
    // C3 opens a two-byte sequence that has no second byte. The whole argument is given up, the
    // readable "ok" included.
    QTest::newRow("truncated sequence") << QList<QByteArray> { "ok\xc3" } << QStringList { QString() };
}

void TestLinuxPlugins::launchArguments()
{
    QFETCH(QList<QByteArray>, argv);
    QFETCH(QStringList, expected);
    // Starts with a program name, as a real argv does; the expected lists leave it out. The
    // pointers added below stay valid because argv keeps its byte arrays alive.
    std::vector<const char *> raw { "quenli_app" };
    for (const QByteArray &arg : argv)
        raw.push_back(arg.constData());
    const QStringList got = quenli::host::collectLaunchArguments(static_cast<int>(raw.size()), raw.data());
    QCOMPARE(got, expected);
    for (qsizetype i = 0; i < got.size(); ++i)
        QCOMPARE(got[i].isEmpty(), expected[i].isEmpty());
}

void TestLinuxPlugins::toastClickThatStartedTheProcess_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<std::optional<QString>>("payload");
    QTest::newRow("plain start") << QStringList { u"--verbose"_qs } << std::optional<QString>();
    QTest::newRow("toast click") << QStringList { u"--verbose"_qs, u"--toast-activated={\"friend_id\":\"F\"}"_qs }
                                 << std::optional<QString>(u"{\"friend_id\":\"F\"}"_qs);
    // An empty payload still counts as a click, so it must differ from std::nullopt, which means
    // that no toast started the process.
    QTest::newRow("toast click without payload")
        << QStringList { u"--toast-activated="_qs } << std::optional<QString>(QString());
}

void TestLinuxPlugins::toastClickThatStartedTheProcess()
{
    QFETCH(QStringList, arguments);
    QFETCH(std::optional<QString>, payload);
    // No connection of this name was opened, so the launch payload has to be found without a bus.
    quenli::platform::linuxos::FreedesktopToasts toasts(QDBusConnection(u"none"_qs));
    toasts.setLaunchArguments(arguments);
    QCOMPARE(toasts.takeLaunchPayload(), payload);
    QCOMPARE(toasts.takeLaunchPayload(), std::optional<QString>()); // once
}

void TestLinuxPlugins::autostartEntry_data()
{
    QTest::addColumn<QString>("edit"); // what happens to the entry after enable()
    QTest::addColumn<bool>("enabled");
    QTest::newRow("as written") << QString() << true;
    QTest::newRow("switched off by the desktop") << u"Hidden=true"_qs << false;
    QTest::newRow("switched off by GNOME") << u"X-GNOME-Autostart-enabled=false"_qs << false;
    // The entry is there, but it starts something else and so does not count as enabled for this
    // program.
    QTest::newRow("another program") << u"Exec=/elsewhere/quenli_app"_qs << false;
}

void TestLinuxPlugins::autostartEntry()
{
    QFETCH(QString, edit);
    QFETCH(bool, enabled);
    QTemporaryDir dir;
    XdgAutostart autostart(dir.filePath(u"autostart"_qs));
    // The space makes isEnabled() match a path that needed quoting in the Exec line.
    const QString exe = u"/opt/My Apps/quenli_app"_qs;
    autostart.setup(u"Quenli"_qs, exe, {});
    QVERIFY(!autostart.isEnabled());
    QVERIFY(autostart.enable());
    QVERIFY(autostart.isEnabled());

    if (!edit.isEmpty()) {
        QFile file(autostart.entryPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        // The part up to the first equals sign is the key. For "Exec=/elsewhere/quenli_app" it is
        // "Exec=", so the Exec line that enable() wrote is taken out and does not stand beside the
        // new one.
        const QString key = edit.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
        QStringList lines = text.split(QLatin1Char('\n'));
        lines.removeIf([&](const QString &line) { return line.startsWith(key); });
        // Index 1 is right below the group header, so the key belongs to that group.
        lines.insert(1, edit);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines.join(QLatin1Char('\n')).toUtf8());
    }
    QCOMPARE(autostart.isEnabled(), enabled);

    QVERIFY(autostart.disable());
    // Holds for the edited entries too: disabling removes the file even when it already counted as
    // off.
    QVERIFY(!QFile::exists(autostart.entryPath()));
    QVERIFY(!autostart.isEnabled());
    // Disabling with no entry left is a success, not an error.
    QVERIFY(autostart.disable());
}

void TestLinuxPlugins::autostartExecLine_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    // The path is quoted even when nothing in it calls for quotes.
    QTest::newRow("plain") << u"/usr/bin/quenli_app"_qs << u"\"/usr/bin/quenli_app\""_qs;
    QTest::newRow("space") << u"/opt/a b/q"_qs << u"\"/opt/a b/q\""_qs;
    // Inside quotes: \" \` \$ \\ ; then the key file doubles every backslash.
    QTest::newRow("shell characters") << u"/h/$x`y\"z/q"_qs << u"\"/h/\\\\$x\\\\`y\\\\\"z/q\""_qs;
    // One backslash ends up as four: quoting makes it two, and the key file doubles each of those.
    QTest::newRow("backslash") << u"/h/a\\b"_qs << u"\"/h/a\\\\\\\\b\""_qs;
    // A percent sign starts a field code in an Exec line, so a literal one is written twice.
    QTest::newRow("field code") << u"/h/100%/q"_qs << u"\"/h/100%%/q\""_qs;
}

void TestLinuxPlugins::autostartExecLine()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QCOMPARE(XdgAutostart::execLine(program, {}), exec);
}

void TestLinuxPlugins::lifecycleFromApplicationState()
{
    using quenli::platform::Lifecycle;
    using quenli::platform::linuxos::ApplicationLifecycle;
    QCOMPARE(ApplicationLifecycle::fromApplicationState(Qt::ApplicationActive), Lifecycle::Resumed);
    QCOMPARE(ApplicationLifecycle::fromApplicationState(Qt::ApplicationInactive), Lifecycle::Inactive);
    QCOMPARE(ApplicationLifecycle::fromApplicationState(Qt::ApplicationHidden), Lifecycle::Hidden);
    // Four Qt states map onto three: suspended is treated like hidden.
    QCOMPARE(ApplicationLifecycle::fromApplicationState(Qt::ApplicationSuspended), Lifecycle::Hidden);
}

void TestLinuxPlugins::fileDialogsStartInTheUsersFolders()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray homeBefore = qgetenv("HOME");
    const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // With this unset and HOME moved, QStandardPaths does not read the user's own folder settings
    // and falls back to Pictures and Downloads below the temporary home.
    qunsetenv("XDG_CONFIG_HOME");
    // A guard, because a failed check returns early. qgetenv() gives a null array for an unset
    // variable, which keeps unset apart from set but empty.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", homeBefore);
        if (configBefore.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configBefore);
    });
    QDir(home.path()).mkpath(u"Pictures"_qs);
    QDir(home.path()).mkpath(u"Downloads"_qs);
    QDir(home.path()).mkpath(u"elsewhere"_qs);
    // An open dialog accepts only files that exist, so an empty one is made.
    QFile picked(home.filePath(u"elsewhere/cat.png"_qs));
    QVERIFY(picked.open(QIODevice::WriteOnly));
    picked.close();

    QWidget window;
    quenli::platform::linuxos::QtFileDialogs dialogs(&window);
    // openFiles() and saveFile() hand out no pointer, so the dialog is looked up as a child of the
    // window; null means that it is gone.
    const auto shown = [&window] { return window.findChild<QFileDialog *>(); };
    // The temporary folder may be reached through a symbolic link, so paths are resolved before
    // they are compared.
    const auto canonical = [](const QString &path) { return QFileInfo(path).canonicalFilePath(); };

    // Opening starts in the pictures, then where the last file came from.
    QStringList chosen;
    dialogs.openFiles(u"Attach files"_qs, {}, false, [&chosen](QStringList files) { chosen = files; });
    QVERIFY(shown());
    QCOMPARE(canonical(shown()->directory().absolutePath()), canonical(home.filePath(u"Pictures"_qs)));
    shown()->selectFile(picked.fileName());
    // accept() is protected in QFileDialog, so it is called by name.
    QMetaObject::invokeMethod(shown(), "accept");
    // Compared without waiting: the callback has run by the time accept() returns.
    QCOMPARE(chosen.size(), 1);
    // The old dialog must be gone first, or shown() could find it in place of the next one.
    QTRY_VERIFY(!shown());
    dialogs.openFiles(u"Attach files"_qs, {}, false, [](QStringList) {});
    QCOMPARE(canonical(shown()->directory().absolutePath()), canonical(home.filePath(u"elsewhere"_qs)));
    shown()->reject();
    QTRY_VERIFY(!shown());

    // Saving starts in the downloads; without them, at home.
    dialogs.saveFile(u"Save image"_qs, u"cat.png"_qs, {}, [](QString) {});
    // The folder remembered from opening, "elsewhere", has no effect on saving.
    QCOMPARE(canonical(shown()->directory().absolutePath()), canonical(home.filePath(u"Downloads"_qs)));
    shown()->reject();
    QTRY_VERIFY(!shown());
    QVERIFY(QDir(home.filePath(u"Downloads"_qs)).removeRecursively());
    // An empty first argument stands for no remembered folder. With Downloads removed above, home
    // is what is left.
    QCOMPARE(canonical(quenli::platform::linuxos::startFolder({}, QStandardPaths::DownloadLocation)),
        canonical(home.path()));
    // A remembered folder that no longer exists is passed over for the standard one.
    QCOMPARE(quenli::platform::linuxos::startFolder(home.filePath(u"gone"_qs), QStandardPaths::PicturesLocation),
        home.filePath(u"Pictures"_qs));
}
