#pragma once

#include "core/clock.h"

#include <QHash>
#include <QString>

#include <deque>

namespace quenli::gateway::auth {

/// Failed password sign-ins, per account and per peer address: past a
/// handful within the window, further attempts are refused without
/// checking the password, until the oldest failure has aged out. Guessing a
/// password then takes years instead of hours. Used on one thread.
class SignInThrottle {
public:
    static constexpr int kFailuresPerAccount = 5;
    static constexpr int kFailuresPerAddress = 30;
    static constexpr qint64 kWindowSeconds = 15 * 60;

    explicit SignInThrottle(const core::Clock &clock)
        : m_clock(clock)
    {
    }

    /// Whether another attempt for `account` (its address, lower case)
    /// from `address` may be checked now.
    bool allows(const QString &account, const QString &address);
    void failed(const QString &account, const QString &address);
    /// A right password: the account's failures no longer count.
    void succeeded(const QString &account);

private:
    using Failures = std::deque<qint64>; // times, in seconds, oldest first

    bool below(QHash<QString, Failures> &table, const QString &key, int limit, qint64 now);
    qint64 nowSeconds() const;

    const core::Clock &m_clock;
    QHash<QString, Failures> m_accounts;
    QHash<QString, Failures> m_addresses;
};

} // namespace quenli::gateway::auth
