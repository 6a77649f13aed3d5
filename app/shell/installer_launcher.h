#pragma once

#include "platform/host_contract.h"
#include "services/update_service.h"

#include <QCoroTask>
#include <QStringList>

namespace quenli::shell {

/// Checks a downloaded installer's code signature.
class SignatureVerifier {
public:
    virtual ~SignatureVerifier() = default;
    [[nodiscard]] virtual QCoro::Task<bool> verify(QString path) = 0;
};

/// Authenticode through "osslsigncode verify": the file must verify against
/// the trusted certificates and its first signer must be the publisher.
class OsslsigncodeVerifier final : public SignatureVerifier {
public:
    struct Options {
        QString publisher = defaultPublisher();
        /// Trusted certificates; empty: the tool's own default.
        QString caFile = defaultCaFile();
        QString program = QStringLiteral("osslsigncode");
    };

    OsslsigncodeVerifier(platform::ProcessRunner &runner, Options options);
    [[nodiscard]] QCoro::Task<bool> verify(QString path) override;

    QStringList arguments(const QString &path) const;
    /// The common name of the first signer in the tool's report, or empty.
    static QString signerName(const QString &report);
    /// The publisher and trusted certificates of this build (build settings).
    static QString defaultPublisher();
    static QString defaultCaFile();

private:
    platform::ProcessRunner &m_runner;
    Options m_options;
};

/// Hands over to a verified installer and ends the application.
class InstallerLauncher final : public services::UpdateInstaller {
public:
    enum class Form { Elevated, Direct };

    InstallerLauncher(platform::ProcessRunner &runner, platform::ProcessControl &process, SignatureVerifier &verifier,
        Form form = nativeForm());

    [[nodiscard]] QCoro::Task<bool> launch(QString path) override;

    /// Windows starts the installer elevated through PowerShell; elsewhere it
    /// is started directly.
    static Form nativeForm();
    /// The PowerShell arguments for an elevated start of `path`. The path is
    /// one single-quoted literal, so no character in it is interpreted.
    static QStringList elevatedArguments(const QString &path);

private:
    platform::ProcessRunner &m_runner;
    platform::ProcessControl &m_process;
    SignatureVerifier &m_verifier;
    Form m_form;
};

} // namespace quenli::shell
