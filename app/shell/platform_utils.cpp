/*
 * Asks the Windows registry, through the reg tool, whether HDR is on, and turns each failure into
 * a plain no. The output of one query goes to a text match.
 */
#include "shell/platform_utils.h"

#include "shell/process_task.h"

#include <QRegularExpression>

namespace quenli::shell {

// One matching line is enough, so a single enabled display among several gives true. 0x00000001
// matches because 0x0*1 skips the leading zeros.
bool PlatformUtils::hdrEnabledIn(const QString &output)
{
    // \b: data 0x10 or 0x11 is not "on".
    static const QRegularExpression pattern(QStringLiteral("EnableHDRForDisplay_\\S+\\s+REG_DWORD\\s+0x0*1\\b"));
    return pattern.match(output).hasMatch();
}

QStringList PlatformUtils::hdrQueryArguments()
{
    return { QStringLiteral("query"),
        QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\VideoSettings") };
}

QCoro::Task<bool> PlatformUtils::detectHdr(platform::ProcessRunner *runner, bool registryPlatform)
{
    if (!registryPlatform || !runner)
        co_return false;
    try {
        const platform::ProcessResult result = co_await runProcess(*runner, QStringLiteral("reg"), hdrQueryArguments());
        co_return result.started &&hdrEnabledIn(QString::fromLocal8Bit(result.standardOutput));
    } catch (...) {
        co_return false;
    }
}

} // namespace quenli::shell
