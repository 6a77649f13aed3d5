/*
 * Defines the system's logging categories and a Qt message handler that writes messages as UTF-8
 * text to standard output. Once installStdoutLogHandler() has run, Qt passes its messages to
 * stdoutHandler, which masks secrets, puts the category in front and flushes.
 */
#include "core/logging.h"

#include "core/secret_mask.h"

#include <cstdio>

namespace quenli::core {

Q_LOGGING_CATEGORY(lcCore, "quenli.core")
Q_LOGGING_CATEGORY(lcPrefs, "quenli.prefs")
Q_LOGGING_CATEGORY(lcState, "quenli.state")
Q_LOGGING_CATEGORY(lcSupabaseAuth, "quenli.supabase.auth")
Q_LOGGING_CATEGORY(lcSupabaseRest, "quenli.supabase.rest")
Q_LOGGING_CATEGORY(lcSupabaseRealtime, "quenli.supabase.realtime")
Q_LOGGING_CATEGORY(lcSupabaseStorage, "quenli.supabase.storage")
Q_LOGGING_CATEGORY(lcServices, "quenli.services")
Q_LOGGING_CATEGORY(lcPresence, "quenli.presence")
Q_LOGGING_CATEGORY(lcShell, "quenli.shell")
Q_LOGGING_CATEGORY(lcHost, "quenli.host")
Q_LOGGING_CATEGORY(lcMedia, "quenli.media")
Q_LOGGING_CATEGORY(lcGatewayHttp, "quenli.gateway.http")
Q_LOGGING_CATEGORY(lcGatewayDb, "quenli.gateway.db")
Q_LOGGING_CATEGORY(lcGatewayRest, "quenli.gateway.rest")
Q_LOGGING_CATEGORY(lcGatewayAuth, "quenli.gateway.auth")
Q_LOGGING_CATEGORY(lcGatewayRealtime, "quenli.gateway.realtime")
Q_LOGGING_CATEGORY(lcGatewayStorage, "quenli.gateway.storage")
Q_LOGGING_CATEGORY(lcGatewayFunctions, "quenli.gateway.functions")
Q_LOGGING_CATEGORY(lcDashboardUi, "quenli.ui.dashboard")

namespace {

void stdoutHandler(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // Qt's own "default" category gets no prefix. The two-argument arg() fills both places in one
    // pass, so a "%1" inside the message stays as it is.
    const QByteArray line = (context.category && qstrcmp(context.category, "default") != 0
            ? QStringLiteral("[%1] %2").arg(QLatin1String(context.category), maskSecrets(message))
            : maskSecrets(message))
                                .toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    // Flushed per message, so a line doesn't wait in the buffer when output goes to a pipe or the
    // process dies.
    std::fflush(stdout);
}

} // namespace

void installStdoutLogHandler()
{
    qInstallMessageHandler(stdoutHandler);
}

} // namespace quenli::core
