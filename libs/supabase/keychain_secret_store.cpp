/*
 * Reads, writes and removes secrets by running one QtKeychain job per call and suspending until it
 * finishes. The job's error then decides the outcome: storeMissing picks the errors that become
 * SecretStoreUnavailable, which tells the caller that no store answered. The factory at the end
 * pairs this store with one kept in the preferences.
 */
#include "supabase/keychain_secret_store.h"

#include <QCoroSignal>

#include <qt6keychain/keychain.h>

namespace quenli::supabase {
namespace {

// Errors that mean nobody answered; the others are answers (refusals included).
bool storeMissing(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented
        || error == QKeychain::OtherError;
}

template <class JobType> QCoro::Task<> finish(JobType &job)
{
    // The job is a local of the calling coroutine, so it must not delete itself when it finishes.
    // The caller has to keep it alive until this task ends, and reads its error only afterwards.
    job.setAutoDelete(false);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(key);
    co_await finish(job);
    if (job.error() == QKeychain::NoError)
        co_return job.textData();
    if (storeMissing(job.error()))
        throw SecretStoreUnavailable(job.errorString());
    // A missing entry ends here, and so does a refusal by the store: both give no value.
    co_return std::nullopt;
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(key);
    job.setTextData(value);
    co_await finish(job);
    if (job.error() != QKeychain::NoError && storeMissing(job.error()))
        throw SecretStoreUnavailable(job.errorString());
}

QCoro::Task<> KeychainSecretStore::remove(QString key)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(key);
    co_await finish(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound && storeMissing(job.error()))
        throw SecretStoreUnavailable(job.errorString());
}

std::unique_ptr<SecretStore> makeSystemSecretStore(core::Preferences &preferences, const QString &service)
{
    return std::make_unique<FallbackSecretStore>(
        std::make_unique<KeychainSecretStore>(service), std::make_unique<PreferencesSecretStore>(preferences));
}

} // namespace quenli::supabase
