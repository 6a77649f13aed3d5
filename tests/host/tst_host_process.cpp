/*
 * Starts copies of the built host as child processes, each beside a chosen module library, and
 * checks exit codes, error output and what a second start does. Install lays out a temporary
 * folder and starts processes that share it. Tests with the probe module first wait for its
 * "ready" line, then write commands to its standard input and read the replies through waitForLine
 * and askState.
 */
#include "tst_host_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Milliseconds. An upper limit and not a delay: a wait ends as soon as its condition holds.
constexpr int kWait = 20000;

// A copy of quenli_app in a folder of its own, with `module` (if any) as data/app.so.
// Every process started from it shares one user runtime folder.
struct Install {
    explicit Install(const QString &module)
    {
        QFile::copy(QStringLiteral(QUENLI_APP_PATH), dir.filePath(QStringLiteral("quenli_app")));
        // Set outright, so that starting the copy does not depend on the permissions of the built
        // file.
        QFile::setPermissions(
            dir.filePath(QStringLiteral("quenli_app")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // An empty path leaves out the data folder altogether, which is the case of a host without
        // a module.
        if (!module.isEmpty()) {
            QDir(dir.path()).mkdir(QStringLiteral("data"));
            QFile::copy(module, dir.filePath(QStringLiteral("data/app.so")));
        }
    }
    ~Install()
    {
        // A failed check returns early from a test, so children may still run here. They must end
        // before dir deletes the folder they were started from.
        for (auto &process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }
    QProcess *start(const QStringList &args = {})
    {
        // Held by pointer, so the address handed out stays valid when a later start makes the
        // vector grow.
        auto &process = processes.emplace_back(std::make_unique<QProcess>());
        process->setProgram(dir.filePath(QStringLiteral("quenli_app")));
        process->setArguments(args);
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUENLI_TEST_ARGS_FILE"), dir.filePath(QStringLiteral("args.txt")));
        // Keeps the children away from the user's own data and settings.
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("xdg-data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("xdg-config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        process->setProcessEnvironment(env);
        // Run from elsewhere: the module must be found beside the executable.
        process->setWorkingDirectory(QDir::tempPath());
        process->start();
        return process.get();
    }
    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> processes;
};

// Reads lines of a probe module's output until one starts with `prefix`.
QByteArray waitForLine(QProcess *p, const QByteArray &prefix)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kWait) {
        // Lines that do not match are dropped and cannot be waited for later.
        while (p->canReadLine()) {
            const QByteArray line = p->readLine().trimmed();
            if (line.startsWith(prefix))
                return line;
        }
        // Checked after the buffered lines are used up, so the last output of a process that has
        // just ended is still searched. An empty result means that it ended or that the time ran
        // out.
        if (p->state() == QProcess::NotRunning)
            return {};
        // Waits in short slices, so the time limit and the process state are looked at again even
        // when no output comes.
        p->waitForReadyRead(200);
    }
    return {};
}

// Commands travel down one pipe in order, so a reply also shows that the commands written before
// it were taken in. The first digit turns 0 after "hide", the second turns 1 after "minimize".
QByteArray askState(QProcess *p)
{
    p->write("state\n");
    return waitForLine(p, "state ");
}

// Starts a later instance and expects it to end at once with code 0.
bool secondStartEndsWithZero(Install &install)
{
    QProcess *second = install.start();
    // The exit code means something only after a normal exit, so a crash is ruled out before it is
    // compared.
    return second->waitForFinished(kWait) && second->exitStatus() == QProcess::NormalExit && second->exitCode() == 0;
}

} // namespace

void TestHostProcess::exitsOneWithoutModule()
{
    Install install { QString() };
    auto *p = install.start();
    QVERIFY(p->waitForFinished(kWait));
    QCOMPARE(p->exitCode(), 1);
    // Code 1 is shared with the missing entry point, so the message has to tell the two apart.
    QVERIFY(p->readAllStandardError().contains("data/app.so"));
}

void TestHostProcess::exitsOneWithoutEntry()
{
    Install install { QStringLiteral(QUENLI_MODULE_NOENTRY) };
    auto *p = install.start();
    QVERIFY(p->waitForFinished(kWait));
    QCOMPARE(p->exitCode(), 1);
    QVERIFY(p->readAllStandardError().contains("quenli_module_main"));
}

void TestHostProcess::passesArgumentsAndExitsZero()
{
    Install install { QStringLiteral(QUENLI_MODULE_QUITS) };
    auto *p = install.start({ QStringLiteral("--flag"), QStringLiteral("two words"), QStringLiteral("ünï") });
    QVERIFY(p->waitForFinished(kWait));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);
    QFile args(install.dir.filePath(QStringLiteral("args.txt")));
    QVERIFY(args.open(QIODevice::ReadOnly));
    // The program name is not passed on, "two words" stays one argument, and there is no line end
    // after the last one.
    QCOMPARE(QString::fromUtf8(args.readAll()), QStringLiteral("--flag\ntwo words\nünï"));
}

void TestHostProcess::realModuleKeepsRunning()
{
    Install install { QStringLiteral(QUENLI_REAL_MODULE) };
    auto *p = install.start();
    QVERIFY(p->waitForStarted(kWait));
    // Here the time-out is the success: the process is still up after 1.5 seconds.
    // waitForFinished() also returns false for a process that is not running, which is why the
    // start is checked first.
    QVERIFY2(!p->waitForFinished(1500), p->readAllStandardError().constData());
}

void TestHostProcess::secondInstanceShowsTitledWindow_data()
{
    QTest::addColumn<QByteArray>("putAway");
    QTest::newRow("hidden to the tray") << QByteArray("hide");
    QTest::newRow("minimised") << QByteArray("minimize");
}

// Puts the window away, then starts a second instance twice: before the window has its title, when
// nothing may change, and after, when the window must come back as "state 1 0".
void TestHostProcess::secondInstanceShowsTitledWindow()
{
    QFETCH(QByteArray, putAway);
    Install install { QStringLiteral(QUENLI_MODULE_PROBE) };
    QProcess *first = install.start();
    QVERIFY(!waitForLine(first, "ready").isEmpty());
    QCOMPARE(askState(first), QByteArray("state 1 0"));

    first->write(putAway + '\n');
    const QByteArray away = putAway == "hide" ? QByteArray("state 0 0") : QByteArray("state 1 1");
    QCOMPARE(askState(first), away);

    // Still bearing the host's own title: the request is not answered.
    QVERIFY(secondStartEndsWithZero(install));
    QCOMPARE(askState(first), away);

    first->write("title Quenli\n");
    QCOMPARE(askState(first), away); // a round trip: the title is set
    QVERIFY(secondStartEndsWithZero(install));
    QByteArray state;
    QElapsedTimer timer;
    timer.start();
    // The second process may end before the first has acted on the request, so the state is
    // polled. If the first one has died, the replies are empty and the loop runs to its time
    // limit, with the error output in the message below.
    while (timer.elapsed() < kWait && (state = askState(first)) != "state 1 0")
        QTest::qWait(20);
    QVERIFY2(state == "state 1 0", (state + ' ' + first->readAllStandardError()).constData());
    QCOMPARE(first->state(), QProcess::Running);
}

void TestHostProcess::killedInstanceFreesTheLock()
{
    Install install { QStringLiteral(QUENLI_MODULE_PROBE) };
    QProcess *first = install.start();
    QVERIFY(!waitForLine(first, "ready").isEmpty());
    first->kill(); // SIGKILL: no clean-up runs
    QVERIFY(first->waitForFinished(kWait));

    QProcess *next = install.start();
    QVERIFY2(!waitForLine(next, "ready").isEmpty(), next->readAllStandardError().constData());
    QCOMPARE(next->state(), QProcess::Running);
    // Shows that the new instance holds the lock itself, and did not merely start without one.
    QVERIFY(secondStartEndsWithZero(install));
}

void TestHostProcess::failedStartEndsWithErrorAndFreesTheLock()
{
    Install failing { QStringLiteral(QUENLI_MODULE_FAILS) };
    QProcess *p = failing.start();
    QVERIFY(p->waitForFinished(kWait));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 1);

    // The same runtime folder: a new start is the first instance again.
    QFile::remove(failing.dir.filePath(QStringLiteral("data/app.so")));
    // QFile::copy() does not overwrite, hence the removal just before.
    QFile::copy(QStringLiteral(QUENLI_MODULE_PROBE), failing.dir.filePath(QStringLiteral("data/app.so")));
    QProcess *next = failing.start();
    // A start that still found the lock taken would end without printing "ready".
    QVERIFY(!waitForLine(next, "ready").isEmpty());
}
