#include "gateway/verified_tokens.h"

#include <algorithm>

namespace quenli::gateway {

VerifiedTokens::VerifiedTokens(const RequestAuth &auth, qsizetype capacity)
    : m_auth(auth)
    , m_capacity(std::max<qsizetype>(capacity, 1))
{
}

AuthResult VerifiedTokens::verify(QByteArrayView token)
{
    // The same test as the full check's, in whole seconds: expired once now reaches "exp".
    const qint64 seconds = m_auth.clock().now().milliseconds() / 1000;
    const auto now = double(seconds);
    const QByteArray key = QByteArray::fromRawData(token.data(), token.size());
    const auto found = m_entries.constFind(key);
    if (found != m_entries.constEnd()) {
        if (now < found->expiresAt) {
            AuthResult result;
            result.caller = found->caller;
            return result;
        }
        m_entries.erase(found);
    }
    AuthResult result = m_auth.authenticateToken(token);
    if (!result.ok())
        return result;
    if (m_entries.size() >= m_capacity) {
        m_entries.removeIf([now](const auto &entry) { return now >= entry.value().expiresAt; });
        // Still full of live tokens: start again rather than track an order.
        if (m_entries.size() >= m_capacity)
            m_entries.clear();
    }
    Entry entry { result.caller };
    const QJsonValue exp = result.caller.claims.value(QStringLiteral("exp"));
    if (exp.isDouble())
        entry.expiresAt = exp.toDouble();
    // The key owns its bytes: the caller's buffer does not outlive the call.
    m_entries.insert(result.caller.token, std::move(entry));
    return result;
}

} // namespace quenli::gateway
