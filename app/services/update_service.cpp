/*
 * Fetches a version manifest, compares it with the running build, asks the user, downloads the
 * installer and passes it to an UpdateInstaller. Control runs from checkForUpdate() through
 * runCheck() and fetchManifest() to install() and downloadInstaller(), coroutines that give up
 * early when a step yields nothing. A shared busy flag spans the whole chain, dialog and download
 * included, so a check started meanwhile returns at once. The service or the page can vanish
 * during a wait, so members are used after one only behind a QPointer guard, and the prompt is
 * asked pageExists() again.
 */
#include "services/update_service.h"

#include "core/error_zone.h"
#include "core/logging.h"
#include "core/preferences.h"
#include "services/installer_download.h"
#include "supabase/transport.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

namespace quenli::services {
namespace {

// The whole text must parse: "7" gives 7, while "7b", an empty text and a number beyond the int
// range give 0.
int numberOr0(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

/// Clears the busy flag however the check ends.
struct BusyScope {
    // The scope holds its own share of the flag, so clearing it works even when the service was
    // destroyed during the check.
    explicit BusyScope(std::shared_ptr<bool> flag)
        : busy(std::move(flag))
    {
        *busy = true;
    }
    ~BusyScope() { *busy = false; }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;
    std::shared_ptr<bool> busy;
};

} // namespace

AppVersion AppVersion::current()
{
    return { QStringLiteral(QUENLI_APP_VERSION), QStringLiteral(QUENLI_APP_BUILD) };
}

QUrl defaultDownloadHost()
{
    return QUrl(QStringLiteral(QUENLI_DOWNLOAD_HOST));
}

QString UpdateOffer::label() const
{
    // Presence decides, not value: build 0 still gives "2.1.0+0", and a manifest without a build
    // gives "2.1.0".
    return build ? version + QLatin1Char('+') + QString::number(*build) : version;
}

std::optional<UpdateOffer> UpdateOffer::fromManifest(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Bytes that do not parse give a null document, which fails this test as well.
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject manifest = document.object();
    const QJsonValue version = manifest.value(QLatin1String("version"));
    const QJsonValue url = manifest.value(QLatin1String("url"));
    if (!version.isString() || !url.isString())
        return std::nullopt;
    UpdateOffer offer { version.toString(), std::nullopt, url.toString() };
    const QJsonValue build = manifest.value(QLatin1String("build"));
    // A build sent as text, such as "14", is ignored and later compared as 0. A fractional number
    // counts as present, but toInt() turns it into 0.
    if (build.isDouble())
        offer.build = build.toInt();
    return offer;
}

bool isNewerVersion(const QString &localVersion, int localBuild, const QString &offeredVersion, int offeredBuild)
{
    const QStringList local = localVersion.split(QLatin1Char('.'));
    const QStringList offered = offeredVersion.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < 3; ++i) {
        // Parts compare as numbers, so 1.10.0 beats 1.9.3. A missing part counts as 0, so "2.1"
        // equals "2.1.0".
        const int mine = i < local.size() ? numberOr0(local[i]) : 0;
        const int theirs = i < offered.size() ? numberOr0(offered[i]) : 0;
        if (mine != theirs)
            return mine < theirs;
    }
    return localBuild < offeredBuild;
}

UpdateService::UpdateService(
    core::Preferences &preferences, core::ErrorZone &zone, UpdateInstaller &installer, Options options, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_zone(zone)
    , m_installer(installer)
    , m_options(std::move(options))
    , m_network(new QNetworkAccessManager(this))
{
    if (m_options.tempDir.isEmpty())
        m_options.tempDir = QDir::tempPath();
}

UpdateService::~UpdateService()
{
    // A check awaiting its manifest unwinds as a failed fetch.
    stopPeriodicCheck();
    // The manager is a child that QObject's destructor deletes later, so it can still be used
    // here.
    supabase::abortRepliesInFlight(*m_network);
}

QString UpdateService::installerFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Quenli-Setup.exe");
#else
    return QStringLiteral("Quenli-Setup");
#endif
}

QCoro::Task<> UpdateService::checkForUpdate(std::shared_ptr<UpdatePrompt> prompt, bool force)
{
    // Busy from the very start: two checks that overlap in the manifest wait
    // must not both reach the dialog.
    if (*m_busy)
        co_return;
    // Made only after the test above: the early return must leave the running check's flag alone.
    BusyScope busy(m_busy);
    try {
        co_await runCheck(std::move(prompt), force);
    } catch (const std::exception &error) {
        qCDebug(core::lcShell).noquote() << "Update check failed:" << error.what();
    } catch (...) {
        qCDebug(core::lcShell) << "Update check failed";
    }
}

void UpdateService::startPeriodicCheck(std::shared_ptr<UpdatePrompt> prompt)
{
    // If a check is already running, this one ends at the busy flag and only the timer is renewed.
    core::detach(m_zone, checkForUpdate(prompt, true));
    stopPeriodicCheck();
    m_timer = new QTimer(this);
    m_timer->setInterval(m_options.timings.updateCheckInterval);
    // The connection keeps the prompt alive until the timer is deleted.
    connect(m_timer, &QTimer::timeout, this, [this, prompt] { core::detach(m_zone, checkForUpdate(prompt, false)); });
    m_timer->start();
}

void UpdateService::stopPeriodicCheck()
{
    // Deleting the timer empties the QPointer, which isPeriodicCheckRunning() reads. Without a
    // timer this deletes null and does nothing.
    delete m_timer;
}

QCoro::Task<> UpdateService::runCheck(std::shared_ptr<UpdatePrompt> prompt, bool force)
{
    QPointer<UpdateService> guard(this);
    const std::optional<UpdateOffer> offer = co_await fetchManifest();
    if (!guard || !offer)
        co_return;
    const AppVersion local = m_options.local;
    if (!isNewerVersion(local.version, numberOr0(local.build), offer->version, offer->build.value_or(0)))
        co_return;
    const QString remoteLabel = offer->label();
    // The stored label includes the build: after "Later" on 2.1.0+14, an unforced check stays
    // quiet for that label but asks again for 2.1.0+15. A forced check ignores the stored label.
    if (!force && m_preferences.getString(kDismissedKey) == remoteLabel)
        co_return;
    if (!prompt->pageExists())
        co_return;

    // The two-argument arg() fills both places in one pass, so a "%2" inside the offered label
    // stays plain text.
    QString text = QStringLiteral("Quenli v%1 is available (you have v%2).\n\n").arg(remoteLabel, local.label());
    text += force ? QStringLiteral("Please install the update to continue.")
                  : QStringLiteral("Would you like to download and install the update?");
    const bool offerLater = !force;
    const InstallAnswer answer = co_await prompt->askToInstall(text, offerLater);
    if (!guard)
        co_return;
    // The page may have gone while the dialog was open. Closed matches neither branch, so nothing
    // is stored and a later check can ask again.
    if (answer == InstallAnswer::Install && prompt->pageExists()) {
        const QString url = offer->url;
        co_await install(prompt, url);
    } else if (answer == InstallAnswer::Later && !force) {
        m_preferences.setString(kDismissedKey, remoteLabel);
    }
}

QCoro::Task<std::optional<UpdateOffer>> UpdateService::fetchManifest()
{
    QUrl url = m_options.downloadHost;
    url.setPath(QStringLiteral("/downloads/version.json"));
    QNetworkRequest request(url);
    // A cached manifest could hide a new release.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = m_network->get(request);
    // deleteLater() rather than delete, because the coroutine may resume from inside a signal of
    // this same reply.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(
        reply, [](QNetworkReply *r) { r->deleteLater(); });
    // The whole exchange has one deadline; a transfer time-out would only
    // catch a silent connection.
    QTimer::singleShot(m_options.timings.updateManifestTimeout, reply, &QNetworkReply::abort);
    // abort() finishes the reply too, so a time-out resumes here with an error set. From here on
    // only locals are used, since the service may be gone.
    co_await reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200)
        co_return std::nullopt;
    const QByteArray body = reply->readAll();
    co_return UpdateOffer::fromManifest(body);
}

QCoro::Task<std::optional<QString>> UpdateService::downloadInstaller(
    QString url, std::function<void(std::optional<double>)> onProgress)
{
    const QString path = QDir(m_options.tempDir).filePath(installerFileName());
    // Owned by the coroutine's frame, so the download lives through the wait and is destroyed on
    // return.
    auto download
        = std::make_unique<InstallerDownload>(*m_network, QUrl(url), path, m_options.timings, std::move(onProgress));
    download->start();
    co_await qCoro(download.get(), &InstallerDownload::ended);
    if (!download->succeeded())
        co_return std::nullopt;
    co_return path;
}

QCoro::Task<> UpdateService::install(std::shared_ptr<UpdatePrompt> prompt, QString url)
{
    QPointer<UpdateService> guard(this);
    prompt->openProgress();
    // Captures the prompt and not the service, so progress reports do not need the service to be
    // alive.
    auto onProgress = [prompt](std::optional<double> fraction) {
        if (prompt->pageExists())
            prompt->setProgress(fraction);
    };
    const std::optional<QString> path = co_await downloadInstaller(url, onProgress);
    if (!guard)
        co_return;
    bool handedOver = false;
    if (path) {
        if (prompt->pageExists())
            prompt->setProgress(1.0);
        UpdateInstaller &installer = m_installer;
        handedOver = co_await installer.launch(*path);
    }
    // After a hand-over the progress dialog stays open; after a failed download or launch it is
    // closed.
    if (!handedOver && prompt->pageExists())
        prompt->closeProgress();
}

} // namespace quenli::services
