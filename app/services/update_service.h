#pragma once

#include "core/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace quenli::core {
class ErrorZone;
class Preferences;
}

namespace quenli::services {

/// The running build's version, as the build settings give it.
struct AppVersion {
    QString version;
    QString build; // a text that is not an integer counts as 0
    QString label() const { return version + QLatin1Char('+') + build; }
    static AppVersion current();
};

/// What the download host offers in "/downloads/version.json".
struct UpdateOffer {
    QString version;
    std::optional<int> build;
    QString url;
    /// The version, then "+" and the build only when the manifest has one.
    QString label() const;
    /// None when "version" or "url" is missing or the body is no JSON object.
    static std::optional<UpdateOffer> fromManifest(const QByteArray &body);
};

/// Whether the offered version is newer: three numeric positions (a part that
/// is no integer counts as 0, further parts are ignored), then the builds.
bool isNewerVersion(const QString &localVersion, int localBuild, const QString &offeredVersion, int offeredBuild);

/// How "Update Available" ended.
enum class InstallAnswer {
    Install,
    /// "Later": the user turned this version down.
    Later,
    /// Escape, or the window or page went: nothing was decided.
    Closed,
};

/// The dialogs of one check, shown over a page that may go away meanwhile.
class UpdatePrompt {
public:
    virtual ~UpdatePrompt() = default;
    virtual bool pageExists() const = 0;
    /// "Update Available" with `text`. Without `offerLater` only "Install
    /// Now" is offered.
    [[nodiscard]] virtual QCoro::Task<InstallAnswer> askToInstall(QString text, bool offerLater) = 0;
    virtual void openProgress() = 0;
    /// The received fraction (0 to 1), or none while the length is unknown.
    virtual void setProgress(std::optional<double> fraction) = 0;
    virtual void closeProgress() = 0;
};

/// Starts a downloaded installer and ends the application.
class UpdateInstaller {
public:
    virtual ~UpdateInstaller() = default;
    /// Verifies the file's signature and hands over to it; false (after
    /// deleting the file) when the check refused it or it could not start.
    [[nodiscard]] virtual QCoro::Task<bool> launch(QString path) = 0;
};

/// The download host of this build (a build setting).
QUrl defaultDownloadHost();

/// Keeps the client current: reads the manifest, asks, downloads the
/// installer with progress and hands over to it. One instance per process;
/// its busy flag keeps a second dialog from opening over the first.
class UpdateService final : public QObject {
    Q_OBJECT
public:
    struct Options {
        QUrl downloadHost = defaultDownloadHost();
        AppVersion local = AppVersion::current();
        /// Where the installer is saved.
        QString tempDir;
        core::Timings timings;
    };

    UpdateService(core::Preferences &preferences, core::ErrorZone &zone, UpdateInstaller &installer, Options options,
        QObject *parent = nullptr);
    ~UpdateService() override;

    static constexpr QLatin1String kDismissedKey { "quenli-dismissed-update-version" };
    static QString installerFileName();

    /// One check and whatever dialog or download it starts. Never fails.
    [[nodiscard]] QCoro::Task<> checkForUpdate(std::shared_ptr<UpdatePrompt> prompt, bool force = false);
    /// A forced check now, then an unforced one every interval.
    void startPeriodicCheck(std::shared_ptr<UpdatePrompt> prompt);
    void stopPeriodicCheck();
    bool isPeriodicCheckRunning() const { return m_timer != nullptr; }
    bool isBusy() const { return *m_busy; }

    /// Saves the installer into the temporary folder; its path, or none on
    /// any failure. `onProgress` hears the fraction after every block.
    [[nodiscard]] QCoro::Task<std::optional<QString>> downloadInstaller(
        QString url, std::function<void(std::optional<double>)> onProgress);

private:
    [[nodiscard]] QCoro::Task<> runCheck(std::shared_ptr<UpdatePrompt> prompt, bool force);
    [[nodiscard]] QCoro::Task<std::optional<UpdateOffer>> fetchManifest();
    [[nodiscard]] QCoro::Task<> install(std::shared_ptr<UpdatePrompt> prompt, QString url);

    core::Preferences &m_preferences;
    core::ErrorZone &m_zone;
    UpdateInstaller &m_installer;
    Options m_options;
    QNetworkAccessManager *m_network;
    QPointer<QTimer> m_timer;
    // Shared with running checks, which clear it however they end.
    std::shared_ptr<bool> m_busy = std::make_shared<bool>(false);
};

} // namespace quenli::services
