/*
 * Checks the last stage of an update: judging an installer's signature, starting it, and the
 * dialogs shown around it. The launcher and verifier run over fake process objects that write to
 * one CallLog, so a test compares the calls, in order, as text. Dialog tests build a page with an
 * overlay layer through DialogKit and find cards and buttons by object name. Slots ending in _data
 * supply the rows for the slot of the same name.
 */
#include "tst_installer.h"

#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "core/preferences.h"
#include "shell/installer_launcher.h"
#include "support/coro_test.h"
#include "support/fake_platform.h"
#include "ui/kit/overlay_layer.h"
#include "ui/updates/progress_line.h"
#include "ui/updates/update_dialogs.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;
using shell::InstallerLauncher;
using shell::OsslsigncodeVerifier;

namespace {

// Gives the verdict set in `trusted` and keeps the paths it was asked about, in order.
class ScriptedVerifier final : public shell::SignatureVerifier {
public:
    QCoro::Task<bool> verify(QString path) override
    {
        checked.append(path);
        co_return trusted;
    }
    bool trusted = true;
    QStringList checked;
};

// Opening for writing truncates, so a test can call this again to restore a deleted file. The file
// is closed, and its bytes written out, when `file` goes out of scope.
QString writeInstaller(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(u"Quenli-Setup"_qs);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("MZ installer");
    return path;
}

} // namespace

// Each row pairs a path with the command expected for it: slashes become backslashes and the path
// sits in single quotes.
void TestInstaller::elevatedArguments_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("command");
    QTest::newRow("plain")
        << u"C:/Users/ann/AppData/Local/Temp/Quenli-Setup.exe"_qs
        << u"Start-Process -FilePath 'C:\\Users\\ann\\AppData\\Local\\Temp\\Quenli-Setup.exe' -Verb RunAs"_qs;
    // Nothing in a user name may reach PowerShell as code: no expansion
    // happens inside single quotes, and a quote is doubled.
    QTest::newRow("dollar and backtick")
        << u"C:\\Users\\$(calc)`n\\T\\Quenli-Setup.exe"_qs
        << u"Start-Process -FilePath 'C:\\Users\\$(calc)`n\\T\\Quenli-Setup.exe' -Verb RunAs"_qs;
    // PowerShell reads the doubled quote as one literal apostrophe inside the string.
    QTest::newRow("apostrophe") << u"C:/Users/O'Brien/T/Quenli-Setup.exe"_qs
                                << u"Start-Process -FilePath 'C:\\Users\\O''Brien\\T\\Quenli-Setup.exe' -Verb RunAs"_qs;
    // PowerShell also accepts U+2019 as a single quote, so it must be doubled like the plain one.
    // The text between the quotes then stays part of the path.
    QTest::newRow("typographic quote")
        << u"C:/Users/O\u2019x'; calc; '/Quenli-Setup.exe"_qs
        << u"Start-Process -FilePath 'C:\\Users\\O\u2019\u2019x''; calc; ''\\Quenli-Setup.exe' -Verb RunAs"_qs;
}

void TestInstaller::elevatedArguments()
{
    QFETCH(QString, path);
    QFETCH(QString, command);
    // The whole command is one argument after -Command; -NoProfile keeps the user's profile script
    // from running first.
    QCOMPARE(InstallerLauncher::elevatedArguments(path), (QStringList { u"-NoProfile"_qs, u"-Command"_qs, command }));
}

// With a false verdict, launch() must return false and delete the file in both forms, without
// reaching a process call.
void TestInstaller::badSignatureDeletesAndStartsNothing()
{
    QTemporaryDir dir;
    const QString path = writeInstaller(dir);
    CallLog log;
    FakeProcessRunner runner(log);
    FakeProcessControl process(log);
    ScriptedVerifier verifier;
    verifier.trusted = false;
    for (auto form : { InstallerLauncher::Form::Direct, InstallerLauncher::Form::Elevated }) {
        // The previous pass deleted the file; without a new one the check that it is gone would
        // prove nothing.
        writeInstaller(dir);
        InstallerLauncher launcher(runner, process, verifier, form);
        QVERIFY(!runTask(launcher.launch(path)));
        QVERIFY(!QFile::exists(path));
    }
    // One verification for each launch, direct and elevated.
    QCOMPARE(verifier.checked, (QStringList { path, path }));
    QVERIFY(log.calls.isEmpty());
    QCOMPARE(process.exitCode, -1);
}

// The rows differ in one rule: a direct start that fails keeps the app running, while an elevated
// one counts as handed over either way. %1 stands for the installer path, which handOver() fills
// in.
void TestInstaller::handOver_data()
{
    QTest::addColumn<bool>("elevated");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<QString>("firstCall");
    QTest::newRow("direct") << false << true << true << u"process.startDetached %1 "_qs;
    QTest::newRow("direct, not started") << false << false << false << u"process.startDetached %1 "_qs;
    QTest::newRow("elevated")
        << true << true << true
        << u"process.run powershell -NoProfile -Command Start-Process -FilePath '%1' -Verb RunAs"_qs;
    // Refused elevation or not: the installer owns the update, the app ends.
    QTest::newRow("elevated, refused")
        << true << false << true
        << u"process.run powershell -NoProfile -Command Start-Process -FilePath '%1' -Verb RunAs"_qs;
}

void TestInstaller::handOver()
{
    QFETCH(bool, elevated);
    QFETCH(bool, starts);
    QFETCH(bool, handedOver);
    QFETCH(QString, firstCall);
    QTemporaryDir dir;
    const QString path = writeInstaller(dir);
    CallLog log;
    FakeProcessRunner runner(log);
    // The direct form depends on startSucceeds and the elevated form on nextResult; both follow
    // the same column, so one body serves all rows.
    runner.startSucceeds = starts;
    // The last field says that the process started. The refused row is therefore a PowerShell that
    // ran and returned 1, not one that was missing.
    runner.nextResult = { starts ? 0 : 1, {}, {}, true };
    FakeProcessControl process(log);
    ScriptedVerifier verifier;
    InstallerLauncher launcher(
        runner, process, verifier, elevated ? InstallerLauncher::Form::Elevated : InstallerLauncher::Form::Direct);
    QCOMPARE(runTask(launcher.launch(path)), handedOver);
    // Only the elevated command carries backslashes. The path is copied first because replace()
    // changes the string in place.
    const QString shown = elevated ? QString(path).replace(u'/', u'\\') : path;
    QCOMPARE(log.calls.value(0), firstCall.arg(shown));
    QCOMPARE(log.calls.contains(u"process.exit 0"_qs), handedOver);
    // A hand-over is two calls, the start and then the exit; a failed direct start leaves only the
    // attempt.
    QCOMPARE(log.calls.size(), handedOver ? 2 : 1);
    // Only a bad signature deletes the file. It stays after a failed start too.
    QVERIFY(QFile::exists(path));
    // writeInstaller() sets no execute permission, so the owner's bit has to come from launch().
    if (!elevated && starts)
        QVERIFY(QFile::permissions(path) & QFileDevice::ExeOwner);
}

// The expected name is the CN in the subject of signer #0, or empty if there is none.
void TestInstaller::signerName_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("name");
    const QString head = u"Current PE checksum   : 0000\nMessage digest algorithm  : SHA256\n"_qs;
    // The issuer and signer #1 carry another CN, so a search that took the last match, or the
    // issuer line, would fail here.
    QTest::newRow("signed") << head
            + u"Signer's certificate:\n\tSigner #0:\n\t\tSubject: /C=DE/O=Quenli GmbH/CN=Quenli\n"
              u"\t\tIssuer : /CN=Test CA\n\tSigner #1:\n\t\tSubject: /CN=Test CA\n"
              u"Signature verification: ok\n"_qs
                            << u"Quenli"_qs;
    // The name runs to the end of the line, not to the first space.
    QTest::newRow("name with spaces") << u"Signer #0:\n  Subject: /O=X/CN=Quenli Labs Ltd\n"_qs
                                      << u"Quenli Labs Ltd"_qs;
    // The expected name further down must not count: only the first signer is read.
    QTest::newRow("other signer first") << u"Signer #0:\n  Subject: /CN=Mallory\nSigner #1:\n  Subject: /CN=Quenli\n"_qs
                                        << u"Mallory"_qs;
    QTest::newRow("unsigned") << head + u"No signature found\n"_qs << QString();
    // An organisation of the right name does not stand in for the CN.
    QTest::newRow("no common name") << u"Signer #0:\n  Subject: /O=Quenli\n"_qs << QString();
}

void TestInstaller::signerName()
{
    QFETCH(QString, report);
    QFETCH(QString, name);
    QCOMPARE(OsslsigncodeVerifier::signerName(report), name);
}

// Trust takes both an exit code of 0 and the exact signer name; each false row breaks at least one
// of these.
void TestInstaller::verifierVerdict_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("signer");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("right signer") << 0 << true << u"Quenli"_qs << true;
    // Starts with the right name, so a comparison by prefix would wrongly pass.
    QTest::newRow("another signer") << 0 << true << u"Quenli Fake"_qs << false;
    // The report names the right signer, but the exit code outweighs it.
    QTest::newRow("verification failed") << 1 << true << u"Quenli"_qs << false;
    QTest::newRow("tool missing") << -1 << false << QString() << false;
}

void TestInstaller::verifierVerdict()
{
    QFETCH(int, exitCode);
    QFETCH(bool, started);
    QFETCH(QString, signer);
    QFETCH(bool, trusted);
    CallLog log;
    FakeProcessRunner runner(log);
    // The smallest report that signerName() can read, with the row's signer as its CN.
    runner.nextResult = { exitCode, (u"Signer #0:\n\tSubject: /CN="_qs + signer + u"\n"_qs).toUtf8(), {}, started };
    // Expected signer, CA file and tool, in that order; the last two reappear in the command line
    // below.
    OsslsigncodeVerifier verifier(runner, { u"Quenli"_qs, u"/etc/quenli/ca.pem"_qs, u"osslsigncode"_qs });
    QCOMPARE(runTask(verifier.verify(u"/tmp/a b/Quenli-Setup"_qs)), trusted);
    QCOMPARE(log.calls,
        QStringList { u"process.run osslsigncode verify -CAfile /etc/quenli/ca.pem -in /tmp/a b/Quenli-Setup"_qs });
}

namespace {

// A shown page with an overlay layer and the theme objects the dialogs need. The order of the
// members matters: preferences takes its path from dir, mode takes preferences and theme takes
// mode, and members are built in the order declared.
struct DialogKit {
    DialogKit()
        : preferences(dir.filePath(u"p.json"_qs))
        , mode(preferences)
        , theme(mode, nullptr, std::chrono::milliseconds(0))
    {
        page = new QWidget;
        page->resize(900, 700);
        layer = new ui::kit::OverlayLayer(page);
        page->show();
    }
    // Deletes the page before the theme and preferences go. A test that deletes the page itself
    // must set the pointer to null.
    ~DialogKit() { delete page; }

    QTemporaryDir dir;
    core::Preferences preferences;
    config::ThemeModeNotifier mode;
    config::ThemeManager theme;
    QWidget *page;
    ui::kit::OverlayLayer *layer;
};

} // namespace

// Lets the enum be a test data column. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(quenli::services::InstallAnswer)

void TestUpdateDialogs::progressText_data()
{
    QTest::addColumn<double>("fraction"); // negative: none
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << -1.0 << u"Downloading..."_qs;
    QTest::newRow("zero") << 0.0 << u"Downloading... 0%"_qs;
    // 0.29 * 100 is slightly below 29 in a double, so plain truncation would show 28%.
    QTest::newRow("0.29") << 0.29 << u"Downloading... 29%"_qs;
    // Rounding would show 100% here; that figure is kept for a finished download.
    QTest::newRow("0.999") << 0.999 << u"Downloading... 99%"_qs;
    QTest::newRow("one") << 1.0 << u"Downloading... 100%"_qs;
}

void TestUpdateDialogs::progressText()
{
    QFETCH(double, fraction);
    QFETCH(QString, text);
    // Zero stays a value and shows 0%; only a negative fraction becomes "none".
    const std::optional<double> value = fraction < 0 ? std::nullopt : std::optional<double>(fraction);
    QCOMPARE(ui::updates::UpdateDialogs::progressText(value), text);
}

// `press` is the object name of the button to click, except for "escape". The forced row has no
// "Later" button.
void TestUpdateDialogs::askShowsTextsAndButtons_data()
{
    QTest::addColumn<bool>("offerLater");
    QTest::addColumn<QString>("press"); // "update.install", "update.later" or "escape"
    QTest::addColumn<services::InstallAnswer>("expected");
    using services::InstallAnswer;
    QTest::newRow("install") << true << u"update.install"_qs << InstallAnswer::Install;
    QTest::newRow("later") << true << u"update.later"_qs << InstallAnswer::Later;
    QTest::newRow("escape") << true << u"escape"_qs << InstallAnswer::Closed;
    QTest::newRow("forced install") << false << u"update.install"_qs << InstallAnswer::Install;
}

void TestUpdateDialogs::askShowsTextsAndButtons()
{
    QFETCH(bool, offerLater);
    QFETCH(QString, press);
    QFETCH(services::InstallAnswer, expected);
    std::optional<services::InstallAnswer> answer; // outlives the page, whose end still answers
    DialogKit kit;
    ui::updates::UpdateDialogs dialogs(*kit.layer, kit.theme);
    // The lambda needs a name: its coroutine reaches the captured variables through the closure
    // object, which must outlive the suspended body.
    auto ask = [&]() -> QCoro::Task<> { answer = co_await dialogs.askToInstall(u"Quenli v2 <b>x</b>"_qs, offerLater); };
    // A QCoro task runs at once up to its first suspension, so the card can be looked up right
    // after this call.
    auto task = ask();
    auto *card = kit.page->findChild<QWidget *>(u"update.available"_qs);
    QVERIFY(card && card->isVisible());
    // The found widget fills the page and the visible box lies inside it, which is why a click at
    // (5, 5) below lands beside the box.
    QCOMPARE(card->geometry(), kit.page->rect());
    QCOMPARE(card->findChild<QLabel *>(u"dialog.title"_qs)->text(), u"Update Available"_qs);
    auto *text = kit.page->findChild<QLabel *>(u"update.available.text"_qs);
    QCOMPARE(text->text(), u"Quenli v2 <b>x</b>"_qs);
    // The tags must appear as typed; rich text would turn them into formatting.
    QCOMPARE(text->textFormat(), Qt::PlainText);
    // Without the offer the button must not exist at all, so being hidden is not enough.
    QCOMPARE(kit.page->findChild<QAbstractButton *>(u"update.later"_qs) != nullptr, offerLater);
    QCOMPARE(kit.page->findChild<QAbstractButton *>(u"update.install"_qs)->text(), u"Install Now"_qs);

    // A click beside the card closes nothing.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(5, 5));
    // Lets queued work run, so that an answer wrongly caused by the click would show up in the
    // next check.
    QCoreApplication::processEvents();
    QVERIFY(!answer);

    if (press == u"escape"_qs)
        QTest::keyClick(card, Qt::Key_Escape);
    else
        QTest::mouseClick(kit.page->findChild<QAbstractButton *>(press), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return answer.has_value(); }));
    QCOMPARE(*answer, expected);
    // The answer must also take the card off the layer, or it would go on covering the page.
    QVERIFY(kit.layer->modals().isEmpty());
}

void TestUpdateDialogs::progressCannotBeClosed()
{
    DialogKit kit;
    ui::updates::UpdateDialogs dialogs(*kit.layer, kit.theme);
    dialogs.openProgress();
    auto *card = kit.page->findChild<QWidget *>(u"update.progress"_qs);
    QVERIFY(card && card->isVisible());
    QCOMPARE(card->findChild<QLabel *>(u"dialog.title"_qs)->text(), u"Downloading Update"_qs);
    auto *bar = kit.page->findChild<ui::updates::ProgressLine *>(u"update.progress.bar"_qs);
    auto *text = kit.page->findChild<QLabel *>(u"update.progress.text"_qs);
    // No value has been set yet, so the bar has no position to show.
    QVERIFY(bar->isIndeterminate());
    QCOMPARE(text->text(), u"Downloading..."_qs);
    QTest::keyClick(card, Qt::Key_Escape);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(5, 5));
    // Escape and a click beside the box leave the card in place; closeProgress() below is what
    // removes it.
    QVERIFY(kit.page->findChild<QWidget *>(u"update.progress"_qs));
    dialogs.setProgress(0.999);
    QVERIFY(!bar->isIndeterminate());
    QCOMPARE(text->text(), u"Downloading... 99%"_qs);
    dialogs.closeProgress();
    QVERIFY(kit.layer->modals().isEmpty());
}

// Deletes the page while the question is open. The waiting coroutine must still finish, with
// Closed, and later progress calls must cope with having no page.
void TestUpdateDialogs::pageGoneDecidesNothing()
{
    std::optional<services::InstallAnswer> answer; // outlives the page, whose end still answers
    DialogKit kit;
    ui::updates::UpdateDialogs dialogs(*kit.layer, kit.theme);
    auto ask = [&]() -> QCoro::Task<> { answer = co_await dialogs.askToInstall(u"x"_qs, true); };
    auto task = ask();
    delete kit.page;
    // Keeps ~DialogKit from deleting the page a second time.
    kit.page = nullptr;
    QVERIFY(waitUntil([&] { return answer.has_value(); }));
    QCOMPARE(*answer, services::InstallAnswer::Closed);
    QVERIFY(!dialogs.pageExists());
    dialogs.openProgress(); // nothing to show it on
    dialogs.setProgress(0.5);
}
