#pragma once

#include "gateway/request_auth.h"

#include <QByteArray>
#include <QHash>

#include <limits>

namespace quenli::gateway {

/// Bearer tokens one thread has verified lately, so that a client's next
/// request with the same token skips the signature check. Keyed by the
/// token's exact bytes; only accepted tokens are kept, each no longer than its
/// "exp" (a token without one, as long as it is held), and at most
/// `capacity` at once. Not shared between threads.
class VerifiedTokens {
public:
    explicit VerifiedTokens(const RequestAuth &auth, qsizetype capacity = 4096);

    /// As RequestAuth::authenticateToken, through the cache.
    AuthResult verify(QByteArrayView token);

    qsizetype size() const { return m_entries.size(); }

private:
    struct Entry {
        Caller caller;
        double expiresAt = std::numeric_limits<double>::infinity(); // seconds, as "exp"
    };

    const RequestAuth &m_auth;
    qsizetype m_capacity;
    QHash<QByteArray, Entry> m_entries;
};

} // namespace quenli::gateway
