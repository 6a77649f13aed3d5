/*
 * Checks a downloaded installer's signature, starts the installer and ends the application.
 * launch() awaits the verifier first and deletes the file when it is refused; after that the form
 * picks a direct detached start or an elevated one through PowerShell. OsslsigncodeVerifier runs
 * the external tool and accepts only when its exit code is 0 and the first signer's name in the
 * report equals the configured publisher.
 */
#include "shell/installer_launcher.h"

#include "core/logging.h"
#include "shell/process_task.h"

#include <QFile>
#include <QRegularExpression>

namespace quenli::shell {

OsslsigncodeVerifier::OsslsigncodeVerifier(platform::ProcessRunner &runner, Options options)
    : m_runner(runner)
    , m_options(std::move(options))
{
}

QString OsslsigncodeVerifier::defaultPublisher()
{
    return QStringLiteral(QUENLI_INSTALLER_PUBLISHER);
}

QString OsslsigncodeVerifier::defaultCaFile()
{
    return QStringLiteral(QUENLI_INSTALLER_CA_FILE);
}

QStringList OsslsigncodeVerifier::arguments(const QString &path) const
{
    QStringList args { QStringLiteral("verify") };
    if (!m_options.caFile.isEmpty())
        args << QStringLiteral("-CAfile") << m_options.caFile;
    args << QStringLiteral("-in") << path;
    return args;
}

QString OsslsigncodeVerifier::signerName(const QString &report)
{
    // "Signer #0:" is followed by its "Subject: /C=../O=../CN=name" line.
    static const QRegularExpression signer(QStringLiteral("Signer #0:\\s*\\n\\s*Subject:\\s*([^\\n]*)"));
    const QRegularExpressionMatch match = signer.match(report);
    if (!match.hasMatch())
        return {};
    // For "/C=XX/O=Example/CN=Example Ltd" the parts are "C=XX", "O=Example" and "CN=Example Ltd",
    // and the result is "Example Ltd".
    const QStringList parts = match.captured(1).trimmed().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part.startsWith(QLatin1String("CN=")))
            return part.mid(3).trimmed();
    }
    return {};
}

QCoro::Task<bool> OsslsigncodeVerifier::verify(QString path)
{
    const QStringList args = arguments(path);
    const platform::ProcessResult result = co_await runProcess(m_runner, m_options.program, args);
    if (!result.started || result.exitCode != 0)
        co_return false;
    const QString name = signerName(QString::fromUtf8(result.standardOutput));
    // signerName() gives an empty text when it finds no signer. Without the first test, an empty
    // publisher setting would match that and accept the file.
    co_return !m_options.publisher.isEmpty() && name == m_options.publisher;
}

InstallerLauncher::InstallerLauncher(
    platform::ProcessRunner &runner, platform::ProcessControl &process, SignatureVerifier &verifier, Form form)
    : m_runner(runner)
    , m_process(process)
    , m_verifier(verifier)
    , m_form(form)
{
}

InstallerLauncher::Form InstallerLauncher::nativeForm()
{
#ifdef Q_OS_WIN
    return Form::Elevated;
#else
    return Form::Direct;
#endif
}

QStringList InstallerLauncher::elevatedArguments(const QString &path)
{
    QString literal = path;
    // With the quote doubling below, "C:/it's/a.exe" becomes "C:\it''s\a.exe", which PowerShell
    // reads back as a single path with one quote mark.
    literal.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // PowerShell ends a single-quoted string at any of these quote marks;
    // doubled, each stands for itself.
    for (const QChar quote : { QChar(u'\''), QChar(u'\u2018'), QChar(u'\u2019'), QChar(u'\u201A'), QChar(u'\u201B') })
        literal.replace(quote, QString(2, quote));
    return { QStringLiteral("-NoProfile"), QStringLiteral("-Command"),
        QStringLiteral("Start-Process -FilePath '%1' -Verb RunAs").arg(literal) };
}

QCoro::Task<bool> InstallerLauncher::launch(QString path)
{
    SignatureVerifier &verifier = m_verifier;
    const bool trusted = co_await verifier.verify(path);
    if (!trusted) {
        qCInfo(core::lcShell) << "The downloaded installer failed its signature check; it was deleted";
        QFile::remove(path);
        co_return false;
    }
    if (m_form == Form::Direct) {
        // A freshly saved file usually lacks the execute permission on Unix-like systems, and the
        // start would fail without it. The existing permissions are kept.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
        // A failed start returns before exit(), so the application keeps running and the caller
        // can close its progress dialog.
        if (!m_runner.startDetached(path, {}))
            co_return false;
        m_process.exit(0);
        co_return true;
    }
    const QStringList args = elevatedArguments(path);
    // Waits for PowerShell to end before exiting, so the application is still running while the
    // elevation is requested.
    co_await runProcess(m_runner, QStringLiteral("powershell"), args);
    // Ended also when the elevation was refused: the installer owns the update now.
    m_process.exit(0);
    co_return true;
}

} // namespace quenli::shell
