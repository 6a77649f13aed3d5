/*
 * Stores secrets by key behind one coroutine interface: in memory, in the preferences, or in a
 * pair of stores. The pair asks its primary first; when that throws SecretStoreUnavailable, a flag
 * sends the current call and later ones to the fallback. While the primary answers, a read moves a
 * leftover fallback entry into it, and writes and removals clear the fallback copy.
 */
#include "supabase/secret_store.h"

#include "core/logging.h"
#include "core/preferences.h"

namespace quenli::supabase {

SecretStoreUnavailable::SecretStoreUnavailable(const QString &reason)
    : std::runtime_error(reason.toStdString())
{
}

QCoro::Task<std::optional<QString>> InMemorySecretStore::read(QString key)
{
    const auto found = m_entries.constFind(key);
    if (found == m_entries.cend())
        co_return std::nullopt;
    co_return *found;
}

QCoro::Task<> InMemorySecretStore::write(QString key, QString value)
{
    m_entries.insert(key, value);
    co_return;
}

QCoro::Task<> InMemorySecretStore::remove(QString key)
{
    m_entries.remove(key);
    co_return;
}

QCoro::Task<std::optional<QString>> PreferencesSecretStore::read(QString key)
{
    co_return m_preferences.getString(key);
}

QCoro::Task<> PreferencesSecretStore::write(QString key, QString value)
{
    m_preferences.setString(key, value);
    co_return;
}

QCoro::Task<> PreferencesSecretStore::remove(QString key)
{
    if (m_preferences.contains(key))
        m_preferences.remove(key);
    co_return;
}

FallbackSecretStore::FallbackSecretStore(std::unique_ptr<SecretStore> primary, std::unique_ptr<SecretStore> fallback)
    : m_primary(std::move(primary))
    , m_fallback(std::move(fallback))
{
}

void FallbackSecretStore::switchToFallback(const SecretStoreUnavailable &why)
{
    // Nothing sets this back, so the primary is not tried again during the life of the object.
    m_useFallback = true;
    qCWarning(core::lcSupabaseAuth).noquote() << QStringLiteral("No credential store answered (")
            + QString::fromStdString(why.what())
            + QStringLiteral("); the session is kept in the preferences file, readable by its owner only");
}

QCoro::Task<std::optional<QString>> FallbackSecretStore::read(QString key)
{
    if (!m_useFallback) {
        try {
            std::optional<QString> value = co_await m_primary->read(key);
            if (value)
                co_return value;
            // An earlier run without a credential store may have left it here.
            std::optional<QString> left = co_await m_fallback->read(key);
            if (left) {
                // Write before removing: if the primary throws here, the entry is still in the
                // fallback and the read after the catch block finds it.
                co_await m_primary->write(key, *left);
                co_await m_fallback->remove(key);
            }
            co_return left;
        } catch (const SecretStoreUnavailable &why) {
            // A catch handler cannot co_await, so it only sets the flag and the fallback is called
            // after the block.
            switchToFallback(why);
        }
    }
    co_return co_await m_fallback->read(key);
}

QCoro::Task<> FallbackSecretStore::write(QString key, QString value)
{
    if (!m_useFallback) {
        try {
            co_await m_primary->write(key, value);
            // An older copy left here would come back from read once the primary no longer had the
            // entry.
            co_await m_fallback->remove(key);
            co_return;
        } catch (const SecretStoreUnavailable &why) {
            switchToFallback(why);
        }
    }
    co_await m_fallback->write(key, value);
}

QCoro::Task<> FallbackSecretStore::remove(QString key)
{
    if (!m_useFallback) {
        try {
            co_await m_primary->remove(key);
        } catch (const SecretStoreUnavailable &why) {
            switchToFallback(why);
        }
    }
    // Needed even when the primary worked: the next read would find a copy left here and move it
    // back into the primary, undoing the removal.
    co_await m_fallback->remove(key);
}

} // namespace quenli::supabase
