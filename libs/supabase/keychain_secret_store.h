#pragma once

#include "supabase/secret_store.h"

namespace quenli::supabase {

/// The operating system's credential store through QtKeychain (the Secret
/// Service on Linux, the Credential Manager on Windows). Throws
/// SecretStoreUnavailable when none answers.
class KeychainSecretStore final : public SecretStore {
public:
    /// `service` names the application's entries in the store.
    explicit KeychainSecretStore(QString service);
    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString key) override;
    [[nodiscard]] QCoro::Task<> write(QString key, QString value) override;
    [[nodiscard]] QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};

/// The store the application uses: the credential store, or the owner-only
/// preferences file when none answers.
std::unique_ptr<SecretStore> makeSystemSecretStore(
    core::Preferences &preferences, const QString &service = QStringLiteral("Quenli"));

} // namespace quenli::supabase
