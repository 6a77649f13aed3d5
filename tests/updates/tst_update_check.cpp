/*
 * Tests the update check from version order and manifest parsing up to the hand-over of a
 * downloaded installer. UpdateFixture joins a real UpdateService to a scripted loopback server, a
 * fake prompt and a fake installer. A test scripts its routes with offer(), sets the prompt's
 * reply, runs check() and then reads what was requested, asked, launched and stored. The path runs
 * from manifest to question, download and launch, and the tests stop it at different points.
 */
#include "tst_update_check.h"

#include "http_stub.h"
#include "update_fakes.h"

#include "core/error_zone.h"
#include "core/preferences.h"
#include "services/update_service.h"
#include "support/coro_test.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;
using services::UpdateOffer;
using services::UpdateService;

// The first three parts are compared as numbers, left to right, and the build decides only when
// they are equal.
void TestVersionRules::newer_data()
{
    QTest::addColumn<QString>("local");
    QTest::addColumn<int>("localBuild");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<int>("offeredBuild");
    QTest::addColumn<bool>("newer");
    QTest::newRow("higher build") << u"1.4.2"_qs << 10 << u"1.4.2"_qs << 11 << true;
    QTest::newRow("no build counts 0") << u"1.4.2"_qs << 10 << u"1.4.2"_qs << 0 << false;
    QTest::newRow("equal") << u"1.4.2"_qs << 10 << u"1.4.2"_qs << 10 << false;
    // 5 beats 4 in the second position, so neither the 10 in the third nor the higher local build
    // counts.
    QTest::newRow("second position decides") << u"1.4.10"_qs << 10 << u"1.5"_qs << 0 << true;
    // A high third part and build cannot make up for the lower second part.
    QTest::newRow("older minor") << u"1.5.0"_qs << 0 << u"1.4.99"_qs << 99 << false;
    QTest::newRow("fourth part ignored") << u"1.4.2"_qs << 7 << u"1.4.2.9"_qs << 7 << false;
    // Missing parts count as 0: "2" is 2.0.0.
    QTest::newRow("major") << u"1.9.9"_qs << 50 << u"2"_qs << 0 << true;
    // 1.x.5 is read as 1.0.5, which is above 1.0.1.
    QTest::newRow("part not a number is 0") << u"1.0.1"_qs << 0 << u"1.x.5"_qs << 0 << true;
    // Read as 1.0.0, which is below 1.0.1, so build 9 is not reached.
    QTest::newRow("part not a number, older") << u"1.0.1"_qs << 0 << u"1.x.0"_qs << 9 << false;
    QTest::newRow("local part not a number") << u"1.beta.0"_qs << 0 << u"1.0.1"_qs << 0 << true;
    // As text "1.9.0" would sort after "1.10.0"; as numbers 9 is below 10.
    QTest::newRow("numeric, not text order") << u"1.10.0"_qs << 0 << u"1.9.0"_qs << 0 << false;
}

void TestVersionRules::newer()
{
    QFETCH(QString, local);
    QFETCH(int, localBuild);
    QFETCH(QString, offered);
    QFETCH(int, offeredBuild);
    QFETCH(bool, newer);
    QCOMPARE(services::isNewerVersion(local, localBuild, offered, offeredBuild), newer);
}

// An offer needs a JSON object with both a version and a url. The label gets "+build" only if a
// build is given, and unknown keys such as "x" do no harm.
void TestVersionRules::manifest_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("label"); // empty: no offer
    QTest::addColumn<QString>("url");
    QTest::newRow("with build") << QByteArray(R"({"version":"1.5.0","build":21,"url":"https://h/s.exe","x":1})")
                                << u"1.5.0+21"_qs << u"https://h/s.exe"_qs;
    QTest::newRow("without build") << QByteArray(R"({"version":"1.5.0","url":"u"})") << u"1.5.0"_qs << u"u"_qs;
    QTest::newRow("no url") << QByteArray(R"({"version":"1.5.0"})") << QString() << QString();
    QTest::newRow("no version") << QByteArray(R"({"url":"u"})") << QString() << QString();
    QTest::newRow("array") << QByteArray(R"([{"version":"1","url":"u"}])") << QString() << QString();
    QTest::newRow("not json") << QByteArray("<html>") << QString() << QString();
}

void TestVersionRules::manifest()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, label);
    QFETCH(QString, url);
    const auto offer = UpdateOffer::fromManifest(body);
    QCOMPARE(offer.has_value(), !label.isEmpty());
    if (offer) {
        QCOMPARE(offer->label(), label);
        QCOMPARE(offer->url, url);
    }
}

namespace {

// The 200 ms stall limit must stay well above the 20 ms block gap in downloadsAndHandsOver(), or
// that slow download would count as stalled. The 40 ms interval lets periodicChecks() see several
// rounds quickly.
core::Timings quickTimings()
{
    core::Timings t;
    t.updateManifestTimeout = std::chrono::milliseconds(200);
    t.updateHeadTimeout = std::chrono::milliseconds(200);
    t.updateStallTimeout = std::chrono::milliseconds(200);
    t.updateCheckInterval = std::chrono::milliseconds(40);
    return t;
}

// Without a build the key is left out, which is a different manifest from one with build 0.
QByteArray manifest(const QString &version, std::optional<int> build, const QString &url)
{
    QJsonObject o { { u"version"_qs, version }, { u"url"_qs, url } };
    if (build)
        o.insert(u"build"_qs, *build);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The order of the members is part of the setup. options() runs while service is being built and
// reads dir and http, so both must come before it. The zone's handler appends to zoneErrors, and
// service is given preferences, zone and installer; these too are built earlier and destroyed
// later than their users.
struct UpdateFixture {
    UpdateFixture()
        : preferences(dir.filePath(u"prefs.json"_qs))
        , zone([this](std::exception_ptr e) { zoneErrors.append(core::ErrorZone::formatUnhandled(e)); })
        , service(preferences, zone, installer, options(), nullptr)
    {
        prompt = std::make_shared<FakePrompt>();
    }

    // Needs http to be listening already, because its url carries the port chosen at that time.
    UpdateService::Options options()
    {
        UpdateService::Options o;
        o.downloadHost = http.url();
        o.local = { u"1.4.2"_qs, u"20"_qs };
        o.tempDir = dir.path();
        o.timings = quickTimings();
        return o;
    }

    // Publishes a manifest whose url leads back to the same stub. Routes are replaced by path, so
    // a second call changes the offer in the middle of a test.
    void offer(const QString &version, std::optional<int> build, HttpStub::Route installer = {})
    {
        http.route(
            u"/downloads/version.json"_qs, { 200, manifest(version, build, http.url(u"/files/setup"_qs).toString()) });
        // Fills in a body only for a plain 200 route, so error routes and bodies set by a test
        // stay as they are.
        if (installer.body.isEmpty() && installer.status == 200)
            installer.body = QByteArray(4096, 'i');
        http.route(u"/files/setup"_qs, installer);
    }

    // Returns when the check has ended. It suits prompts that reply by themselves; one left open
    // needs a detached check.
    void check(bool force = false) { runTask(service.checkForUpdate(prompt, force)); }
    QString installerPath() const { return QDir(dir.path()).filePath(UpdateService::installerFileName()); }

    QTemporaryDir dir;
    HttpStub http;
    core::Preferences preferences;
    QStringList zoneErrors;
    core::ErrorZone zone;
    FakeInstaller installer;
    UpdateService service;
    std::shared_ptr<FakePrompt> prompt;
};

} // namespace

// A dismissal is stored as the full label, version and build. The same label stays quiet, while a
// new build of the same version is asked about again.
void TestUpdateCheck::laterSilencesThatLabelOnly()
{
    UpdateFixture f;
    f.offer(u"1.5.0"_qs, 20);
    f.check();
    QCOMPARE(f.prompt->asked,
        QStringList { u"Quenli v1.5.0+20 is available (you have v1.4.2+20).\n\n"
                      u"Would you like to download and install the update?"_qs });
    QCOMPARE(f.prompt->laterOffered, QList<bool> { true });
    QCOMPARE(f.preferences.getString(QString(UpdateService::kDismissedKey)), u"1.5.0+20"_qs);
    // "Later" must not open the progress display.
    QVERIFY(f.prompt->events.isEmpty());

    f.check(); // silenced
    QCOMPARE(f.prompt->asked.size(), 1);

    f.check(true); // a forced check shows it anyway, without "Later", and stores nothing
    QCOMPARE(f.prompt->asked.size(), 2);
    QVERIFY(f.prompt->asked[1].endsWith(u"\n\nPlease install the update to continue."_qs));
    QCOMPARE(f.prompt->laterOffered[1], false);

    f.offer(u"1.5.0"_qs, 21); // another label is offered again
    f.check();
    QCOMPARE(f.prompt->asked.size(), 3);
    QVERIFY(f.prompt->asked[2].startsWith(u"Quenli v1.5.0+21 is available"_qs));
    // The new label replaces the old one, so a single dismissal is remembered.
    QCOMPARE(f.preferences.getString(QString(UpdateService::kDismissedKey)), u"1.5.0+21"_qs);
    QVERIFY(!f.service.isBusy());
    QVERIFY(f.installer.launched.isEmpty());
}

// Covers replies that give no offer and offers that are not newer than the local 1.4.2 build 20.
void TestUpdateCheck::nothingShownWithoutANewerOffer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("silent");
    QTest::newRow("not newer") << 200 << manifest(u"1.4.2"_qs, 20, u"u"_qs) << false;
    QTest::newRow("older") << 200 << manifest(u"1.3.9"_qs, 99, u"u"_qs) << false;
    QTest::newRow("missing url") << 200 << QByteArray(R"({"version":"9.0.0"})") << false;
    // The body alone would be a valid, newer offer; the 404 must rule it out.
    QTest::newRow("not found") << 404 << manifest(u"9.0.0"_qs, std::nullopt, u"u"_qs) << false;
    QTest::newRow("server error") << 500 << QByteArray() << false;
    QTest::newRow("not json") << 200 << QByteArray("<html></html>") << false;
    // The server never answers, so the check ends only through its 200 ms limit.
    QTest::newRow("stalls") << 200 << QByteArray() << true;
}

void TestUpdateCheck::nothingShownWithoutANewerOffer()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, silent);
    UpdateFixture f;
    HttpStub::Route route { status, body };
    route.silent = silent;
    f.http.route(u"/downloads/version.json"_qs, route);
    // Forced, so a stored dismissal cannot be the reason for the silence.
    f.check(true);
    // One request in all: no retry, and no download of an installer.
    QCOMPARE(f.http.requested(), QStringList { u"/downloads/version.json"_qs });
    QVERIFY(f.prompt->asked.isEmpty());
    QVERIFY(!f.service.isBusy());
    QVERIFY(f.zoneErrors.isEmpty());
}

void TestUpdateCheck::checkInFlightEndsWithTheService()
{
    UpdateFixture f;
    HttpStub::Route route;
    route.silent = true;
    f.http.route(u"/downloads/version.json"_qs, route);
    // A service apart from the fixture's own, so that the test can destroy it while its check is
    // running.
    auto service = std::make_unique<UpdateService>(f.preferences, f.zone, f.installer, f.options(), nullptr);
    bool done = false;
    auto check = [&]() -> QCoro::Task<> {
        co_await service->checkForUpdate(f.prompt, true);
        done = true;
    };
    core::detach(f.zone, check());
    // Waits until the server has seen the request, so that the service is destroyed with a request
    // open, not before one was sent.
    QVERIFY(waitUntil([&] { return f.http.requested().size() == 1; }));
    // Gone with its manifest request open, the check unwinds instead of
    // staying suspended (and leaking) for good.
    service.reset();
    QVERIFY(waitUntil([&] { return done; }));
    QVERIFY(f.prompt->asked.isEmpty());
    QVERIFY(f.zoneErrors.isEmpty());
}

// Closing the dialog is not "Later": nothing is stored, so the next unforced check asks again.
void TestUpdateCheck::closedDialogDismissesNothing()
{
    UpdateFixture f;
    f.offer(u"1.5.0"_qs, 20);
    f.prompt->reply = services::InstallAnswer::Closed;
    f.check();
    QCOMPARE(f.prompt->asked.size(), 1);
    QVERIFY(!f.preferences.getString(QString(UpdateService::kDismissedKey)));
    QVERIFY(f.installer.launched.isEmpty());
    f.check(); // offered again
    QCOMPARE(f.prompt->asked.size(), 2);
}

void TestUpdateCheck::overlappingChecksShowOneDialog()
{
    UpdateFixture f;
    f.offer(u"2.0.0"_qs, std::nullopt);
    // With no reply set, the prompt waits until answer() is called.
    f.prompt->reply.reset(); // the dialog stays open
    bool firstDone = false;
    auto first = [&]() -> QCoro::Task<> {
        co_await f.service.checkForUpdate(f.prompt, false);
        firstDone = true;
    };
    core::detach(f.zone, first());
    // The flag must be set before the first suspension, or a second check could slip in while the
    // manifest is loading.
    QVERIFY(f.service.isBusy()); // from the start, not from the dialog
    f.check(); // returns at once
    QVERIFY(waitUntil([&] { return f.prompt->asked.size() == 1; }));
    // Even a forced check gives way while the dialog is open.
    f.check(true);
    // Neither of the two extra checks reached the server.
    QCOMPARE(f.http.requested().size(), 1);
    f.prompt->answer(services::InstallAnswer::Later);
    QVERIFY(waitUntil([&] { return firstDone; }));
    QVERIFY(!f.service.isBusy());
    QCOMPARE(f.prompt->asked.size(), 1);
}

// With no page left there is nowhere to ask. The offer is dropped without a dismissal, so a later
// check can still show it.
void TestUpdateCheck::goneBeforeTheDialog()
{
    UpdateFixture f;
    f.offer(u"2.0.0"_qs, std::nullopt);
    f.prompt->page = false;
    f.check();
    QVERIFY(f.prompt->asked.isEmpty());
    QVERIFY(!f.preferences.getString(QString(UpdateService::kDismissedKey)));
}

void TestUpdateCheck::downloadsAndHandsOver_data()
{
    QTest::addColumn<bool>("withLength");
    QTest::newRow("with length") << true;
    QTest::newRow("without length") << false;
}

void TestUpdateCheck::downloadsAndHandsOver()
{
    QFETCH(bool, withLength);
    UpdateFixture f;
    HttpStub::Route file;
    file.body = QByteArray(64 * 1024, 'q');
    file.withLength = withLength;
    // 64 KiB in 4 blocks: 16 KiB each, sent at 0, 20, 40 and 60 ms.
    file.blocks = 4;
    file.blockGapMs = 20;
    f.offer(u"2.0.0"_qs, std::nullopt, file);
    f.prompt->reply = services::InstallAnswer::Install;
    f.check();
    QCOMPARE(f.installer.launched, QStringList { f.installerPath() });
    QFile saved(f.installerPath());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), file.body);
    QCOMPARE(f.prompt->events.first(), u"open"_qs);
    // After a successful hand-over the progress stays open; only a failure closes it.
    QVERIFY(!f.prompt->events.contains(u"close"_qs));
    // Every block reports; the end sets the bar to 1.
    QVERIFY(f.prompt->progress.size() >= 3);
    QCOMPARE(f.prompt->progress.last(), std::optional<double>(1.0));
    // Leaves out the closing 1.0, which is reported even when the length is unknown.
    const auto during = f.prompt->progress.mid(0, f.prompt->progress.size() - 1);
    for (qsizetype i = 0; i < during.size(); ++i) {
        // Without a length there is no total to divide by, so the reports carry no fraction.
        QCOMPARE(during[i].has_value(), withLength);
        if (withLength && i > 0)
            QVERIFY(*during[i] > *during[i - 1]);
    }
    QVERIFY(!f.service.isBusy());
    QVERIFY(!f.preferences.getString(QString(UpdateService::kDismissedKey)));
}

// In the first three rows the installer would accept, so an empty launch list proves that the
// failed download never got that far. In the last row the download succeeds and the installer
// refuses.
void TestUpdateCheck::failedDownloadClosesTheProgress_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("stall");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("handsOver");
    QTest::newRow("not found") << 404 << false << false << true;
    QTest::newRow("stalls in the body") << 200 << true << false << true;
    QTest::newRow("no head") << 200 << false << true << true;
    QTest::newRow("installer refused") << 200 << false << false << false;
}

void TestUpdateCheck::failedDownloadClosesTheProgress()
{
    QFETCH(int, status);
    QFETCH(bool, stall);
    QFETCH(bool, silent);
    QFETCH(bool, handsOver);
    UpdateFixture f;
    HttpStub::Route file;
    file.status = status;
    file.body = QByteArray(8192, 'x');
    file.blocks = 4;
    // The stalling row sends 8192 / 4 = 2048 bytes and then keeps the connection open without
    // another byte.
    file.stallAfterFirstBlock = stall;
    file.silent = silent;
    f.offer(u"2.0.0"_qs, std::nullopt, file);
    f.prompt->reply = services::InstallAnswer::Install;
    f.installer.handsOver = handsOver;
    f.check();
    QCOMPARE(f.prompt->events.first(), u"open"_qs);
    QCOMPARE(f.prompt->events.last(), u"close"_qs);
    // A refused installer was still launched once; a failed download launches nothing.
    QCOMPARE(f.installer.launched.size(), handsOver ? 0 : 1);
    QVERIFY(!f.service.isBusy());
    // Nothing is remembered: the next check offers the update again.
    f.prompt->reply = services::InstallAnswer::Later;
    f.check();
    QCOMPARE(f.prompt->asked.size(), 2);
}

void TestUpdateCheck::periodicChecks()
{
    UpdateFixture f;
    f.offer(u"2.0.0"_qs, 1);
    f.service.startPeriodicCheck(f.prompt);
    QVERIFY(f.service.isPeriodicCheckRunning());
    // Three rounds are needed: the forced one, the one that stores "Later" and one that the stored
    // label keeps quiet.
    QVERIFY(waitUntil([&] { return f.http.requested().size() >= 3; }));
    // The first is forced (no "Later", nothing stored); the next, unforced,
    // stores "Later" and the ones after it stay silent.
    QCOMPARE(f.prompt->laterOffered.value(0), false);
    QCOMPARE(f.prompt->laterOffered.value(1), true);
    QCOMPARE(f.prompt->asked.size(), 2);
    f.service.stopPeriodicCheck();
    QVERIFY(!f.service.isPeriodicCheckRunning());
    // A check already under way may still finish after the stop. Its request must be counted
    // before the number is taken, or it would look like a new round.
    QVERIFY(waitUntil([&] { return !f.service.isBusy(); }));
    const auto requests = f.http.requested().size();
    QVERIFY(waitUntilQuiet());
    QCOMPARE(f.http.requested().size(), requests);
}
