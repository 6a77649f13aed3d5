/*
 * Keeps the times of failed sign-ins in two in-memory tables, by account and by address. allows
 * records no attempt itself, so the caller must report the outcome through failed or succeeded.
 */
#include "gateway/auth/sign_in_throttle.h"

namespace quenli::gateway::auth {

qint64 SignInThrottle::nowSeconds() const
{
    return m_clock.now().microseconds() / 1'000'000;
}

bool SignInThrottle::below(QHash<QString, Failures> &table, const QString &key, int limit, qint64 now)
{
    const auto it = table.find(key);
    if (it == table.end())
        return true;
    Failures &failures = *it;
    // Times are appended in order, so the loop stops at the first recent one. A failure at second
    // 1000 counts through 1899 and is dropped at 1900.
    while (!failures.empty() && failures.front() <= now - kWindowSeconds)
        failures.pop_front();
    if (failures.empty()) {
        table.erase(it); // nothing left to remember: the table does not grow with every guess
        return true;
    }
    return qsizetype(failures.size()) < limit;
}

bool SignInThrottle::allows(const QString &account, const QString &address)
{
    const qint64 now = nowSeconds();
    return below(m_accounts, account, kFailuresPerAccount, now)
        && below(m_addresses, address, kFailuresPerAddress, now);
}

void SignInThrottle::failed(const QString &account, const QString &address)
{
    const qint64 now = nowSeconds();
    m_accounts[account].push_back(now);
    m_addresses[address].push_back(now);
}

void SignInThrottle::succeeded(const QString &account)
{
    // The address keeps its failures, so one good sign-in does not clear guesses made from there
    // at other accounts.
    m_accounts.remove(account);
}

} // namespace quenli::gateway::auth
