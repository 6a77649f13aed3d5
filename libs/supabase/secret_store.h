#pragma once

#include <QCoroTask>

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace quenli::core {
class Preferences;
}

namespace quenli::supabase {

/// Thrown by a SecretStore when no credential store answers at all (as
/// opposed to "no such entry").
class SecretStoreUnavailable : public std::runtime_error {
public:
    explicit SecretStoreUnavailable(const QString &reason);
};

/// Where the client keeps the stored session between runs.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    [[nodiscard]] virtual QCoro::Task<> write(QString key, QString value) = 0;
    [[nodiscard]] virtual QCoro::Task<> remove(QString key) = 0;
};

/// Keeps secrets for the run only (tests).
class InMemorySecretStore final : public SecretStore {
public:
    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString key) override;
    [[nodiscard]] QCoro::Task<> write(QString key, QString value) override;
    [[nodiscard]] QCoro::Task<> remove(QString key) override;

    const QHash<QString, QString> &entries() const { return m_entries; }

private:
    QHash<QString, QString> m_entries;
};

/// Keeps secrets in the preferences file, which only its owner can read.
class PreferencesSecretStore final : public SecretStore {
public:
    explicit PreferencesSecretStore(core::Preferences &preferences)
        : m_preferences(preferences)
    {
    }
    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString key) override;
    [[nodiscard]] QCoro::Task<> write(QString key, QString value) override;
    [[nodiscard]] QCoro::Task<> remove(QString key) override;

private:
    core::Preferences &m_preferences;
};

/// Uses `primary` (the system's credential store); when it is unavailable,
/// says so once in the log and uses `fallback` from then on. While the primary
/// works, a copy left in the fallback by an earlier run is removed.
class FallbackSecretStore final : public SecretStore {
public:
    FallbackSecretStore(std::unique_ptr<SecretStore> primary, std::unique_ptr<SecretStore> fallback);
    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString key) override;
    [[nodiscard]] QCoro::Task<> write(QString key, QString value) override;
    [[nodiscard]] QCoro::Task<> remove(QString key) override;

    bool usingFallback() const { return m_useFallback; }

private:
    void switchToFallback(const SecretStoreUnavailable &why);

    std::unique_ptr<SecretStore> m_primary;
    std::unique_ptr<SecretStore> m_fallback;
    bool m_useFallback = false;
};

} // namespace quenli::supabase
