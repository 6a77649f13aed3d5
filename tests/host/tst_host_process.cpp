#include "tst_host_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A copy of quenli_app in a folder of its own, with `module` (if any) as data/app.so.
struct Install {
    explicit Install(const QString &module)
    {
        QFile::copy(QStringLiteral(QUENLI_APP_PATH), dir.filePath(QStringLiteral("quenli_app")));
        QFile::setPermissions(dir.filePath(QStringLiteral("quenli_app")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!module.isEmpty()) {
            QDir(dir.path()).mkdir(QStringLiteral("data"));
            QFile::copy(module, dir.filePath(QStringLiteral("data/app.so")));
        }
    }
    QProcess *start(const QStringList &args = {})
    {
        process.setProgram(dir.filePath(QStringLiteral("quenli_app")));
        process.setArguments(args);
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUENLI_TEST_ARGS_FILE"), dir.filePath(QStringLiteral("args.txt")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("xdg-data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        process.setProcessEnvironment(env);
        // Run from elsewhere: the module must be found beside the executable.
        process.setWorkingDirectory(QDir::tempPath());
        process.start();
        return &process;
    }
    QTemporaryDir dir;
    QProcess process;
};

} // namespace

void TestHostProcess::exitsOneWithoutModule()
{
    Install install{QString()};
    auto *p = install.start();
    QVERIFY(p->waitForFinished(20000));
    QCOMPARE(p->exitCode(), 1);
    QVERIFY(p->readAllStandardError().contains("data/app.so"));
}

void TestHostProcess::exitsOneWithoutEntry()
{
    Install install{QStringLiteral(QUENLI_MODULE_NOENTRY)};
    auto *p = install.start();
    QVERIFY(p->waitForFinished(20000));
    QCOMPARE(p->exitCode(), 1);
    QVERIFY(p->readAllStandardError().contains("quenli_module_main"));
}

void TestHostProcess::passesArgumentsAndExitsZero()
{
    Install install{QStringLiteral(QUENLI_MODULE_QUITS)};
    auto *p = install.start({QStringLiteral("--flag"), QStringLiteral("two words"), QStringLiteral("ünï")});
    QVERIFY(p->waitForFinished(20000));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);
    QFile args(install.dir.filePath(QStringLiteral("args.txt")));
    QVERIFY(args.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(args.readAll()), QStringLiteral("--flag\ntwo words\nünï"));
}

void TestHostProcess::realModuleKeepsRunning()
{
    Install install{QStringLiteral(QUENLI_REAL_MODULE)};
    auto *p = install.start();
    QVERIFY(p->waitForStarted(20000));
    QVERIFY2(!p->waitForFinished(1500), p->readAllStandardError().constData());
    p->kill();
    p->waitForFinished();
}
