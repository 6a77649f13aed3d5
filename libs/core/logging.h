#pragma once

#include <QLoggingCategory>

namespace quenli::core {

// Every logging category of the system, in one place.
Q_DECLARE_LOGGING_CATEGORY(lcCore)
Q_DECLARE_LOGGING_CATEGORY(lcPrefs)
Q_DECLARE_LOGGING_CATEGORY(lcState)
Q_DECLARE_LOGGING_CATEGORY(lcSupabaseAuth)
Q_DECLARE_LOGGING_CATEGORY(lcSupabaseRest)
Q_DECLARE_LOGGING_CATEGORY(lcSupabaseRealtime)
Q_DECLARE_LOGGING_CATEGORY(lcSupabaseStorage)
Q_DECLARE_LOGGING_CATEGORY(lcServices)
Q_DECLARE_LOGGING_CATEGORY(lcPresence)
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcHost)
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
Q_DECLARE_LOGGING_CATEGORY(lcGatewayHttp)
Q_DECLARE_LOGGING_CATEGORY(lcGatewayDb)
Q_DECLARE_LOGGING_CATEGORY(lcGatewayRest)
Q_DECLARE_LOGGING_CATEGORY(lcGatewayAuth)
Q_DECLARE_LOGGING_CATEGORY(lcGatewayRealtime)
Q_DECLARE_LOGGING_CATEGORY(lcGatewayStorage)
Q_DECLARE_LOGGING_CATEGORY(lcGatewayFunctions)
Q_DECLARE_LOGGING_CATEGORY(lcDashboardUi)

/// Plain lines on standard output: "[category] message". Secrets are masked.
void installStdoutLogHandler();

} // namespace quenli::core
