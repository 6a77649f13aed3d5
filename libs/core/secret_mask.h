#pragma once

#include <QString>

namespace quenli::core {

/// Masks credentials wherever a request or reply is described in a log line or
/// an error: Authorization and apikey headers, JSON Web Tokens, and the values
/// of password, token and secret fields in JSON, forms and query strings.
QString maskSecrets(const QString &text);

} // namespace quenli::core
