/*
 * Tests how FallbackSecretStore chooses between a credential store and the preferences file.
 * SwitchableStore plays the credential store: it either forwards to an in-memory store or throws
 * the unavailable error, so both cases run without a real keyring. The tests then compare what is
 * read back, what the in-memory store holds and what a reopened preferences file contains. During
 * the fallback run a message handler collects warnings in a list reached through a file-level
 * pointer.
 */
#include "tst_secret_store.h"

#include "core/preferences.h"
#include "supabase/secret_store.h"
#include "support/coro_test.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quenli;
using namespace quenli::supabase;
using quenli::testing::runTask;

namespace {

/// A credential store that is either absent or an in-memory one.
class SwitchableStore final : public SecretStore {
public:
    explicit SwitchableStore(bool available, InMemorySecretStore *backing)
        : m_available(available)
        , m_backing(backing)
    {
    }
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // There is no co_await here, so this is a plain function: the exception leaves the call
        // itself, before a task exists.
        check();
        return m_backing->read(key);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        check();
        return m_backing->write(key, value);
    }
    QCoro::Task<> remove(QString key) override
    {
        check();
        return m_backing->remove(key);
    }

private:
    void check() const
    {
        if (!m_available)
            throw SecretStoreUnavailable(QStringLiteral("The name org.freedesktop.secrets was not provided"));
    }
    bool m_available;
    InMemorySecretStore *m_backing;
};

// A message handler is a plain function pointer and cannot capture, so it finds its list here. Set
// this before installing the handler.
QStringList *g_warnings = nullptr;
void captureWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings->append(message);
}

} // namespace

void TestSecretStore::fallsBackOnceWhenNoStoreAnswers()
{
    QTemporaryDir dir;
    core::Preferences preferences(dir.filePath(QStringLiteral("preferences.json")));
    InMemorySecretStore backing;
    FallbackSecretStore store(
        std::make_unique<SwitchableStore>(false, &backing), std::make_unique<PreferencesSecretStore>(preferences));

    QStringList warnings;
    g_warnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
    runTask(store.write(QStringLiteral("sb-abcd-auth-token"), QStringLiteral("{\"refresh_token\":\"r\"}")));
    const std::optional<QString> back = runTask(store.read(QStringLiteral("sb-abcd-auth-token")));
    runTask(store.remove(QStringLiteral("other")));
    // The handler goes first: were it still installed, a later warning would be appended through a
    // null pointer.
    qInstallMessageHandler(previous);
    g_warnings = nullptr;

    QCOMPARE(back, std::optional<QString>(QStringLiteral("{\"refresh_token\":\"r\"}")));
    QVERIFY(store.usingFallback());
    // Write, read and remove have all run by now, yet one warning is expected for the three.
    QCOMPARE(warnings.size(), 1);
    // The warning must not give away the stored value.
    QVERIFY(!warnings.first().contains(QLatin1String("refresh_token")));
    // A fresh object on the same path, so the value has to come from the file and not from the
    // memory of `preferences`.
    QCOMPARE(core::Preferences(preferences.filePath()).getString(QStringLiteral("sb-abcd-auth-token")),
        std::optional<QString>(QStringLiteral("{\"refresh_token\":\"r\"}")));
    // Neither read bit may be left after the mask: the file holds a session in plain text.
    QCOMPARE(QFile(preferences.filePath()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
        QFileDevice::Permissions());
}

void TestSecretStore::credentialStoreKeepsSecretsOutOfPreferences()
{
    QTemporaryDir dir;
    core::Preferences preferences(dir.filePath(QStringLiteral("preferences.json")));
    // A run without a credential store left the session in the preferences.
    preferences.setString(QStringLiteral("sb-abcd-auth-token"), QStringLiteral("old"));
    InMemorySecretStore backing;
    FallbackSecretStore store(
        std::make_unique<SwitchableStore>(true, &backing), std::make_unique<PreferencesSecretStore>(preferences));

    // Reading moves it into the credential store.
    QCOMPARE(runTask(store.read(QStringLiteral("sb-abcd-auth-token"))), std::optional<QString>(QStringLiteral("old")));
    QCOMPARE(backing.entries().value(QStringLiteral("sb-abcd-auth-token")), QStringLiteral("old"));
    QVERIFY(!core::Preferences(preferences.filePath()).contains(QStringLiteral("sb-abcd-auth-token")));

    runTask(store.write(QStringLiteral("sb-abcd-auth-token"), QStringLiteral("new")));
    QCOMPARE(backing.entries().value(QStringLiteral("sb-abcd-auth-token")), QStringLiteral("new"));
    QVERIFY(!core::Preferences(preferences.filePath()).contains(QStringLiteral("sb-abcd-auth-token")));
    QVERIFY(!store.usingFallback());
}
