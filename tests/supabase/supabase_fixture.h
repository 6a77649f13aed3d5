/*
 * Gives tests a complete client that needs neither network, disk nor real time. A test scripts
 * answers on the transport, may put a session in the store, then initializes the client and moves
 * the clock by hand. Token answers and stored sessions come from the same JSON builder, so both
 * have the same fields.
 */
#pragma once

#include "core/clock.h"
#include "supabase/auth_client.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "support/coro_test.h"
#include "support/fake_transport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace quenli::testing {

// The word SECRET is a marker that the log test searches for; keep it in the value.
inline const QString kAnonKey = QStringLiteral("anon-SECRET-key");
inline const QUrl kBaseUrl = QUrl(QStringLiteral("https://abcd.example.co"));
// The client has to look under this same key, or a session stored by the fixture would go unseen.
inline const QString kStorageKey = QStringLiteral("sb-abcd-auth-token");
// 2026-01-01T00:00:00Z
constexpr qint64 kStartSeconds = 1767225600;

/// A token answer of the authentication service.
inline QByteArray tokenAnswer(const QString &access, const QString &refresh, qint64 expiresAt, qint64 expiresIn = 3600)
{
    // The two expiry fields are independent: moving expiresAt leaves expires_in at 3600 unless the
    // caller passes it too.
    return QJsonDocument(
        QJsonObject { { QStringLiteral("access_token"), access }, { QStringLiteral("refresh_token"), refresh },
            { QStringLiteral("token_type"), QStringLiteral("bearer") }, { QStringLiteral("expires_in"), expiresIn },
            { QStringLiteral("expires_at"), expiresAt },
            { QStringLiteral("user"),
                QJsonObject { { QStringLiteral("id"), QStringLiteral("u-1") },
                    { QStringLiteral("email"), QStringLiteral("ann@example.com") } } } })
        .toJson(QJsonDocument::Compact);
}

/// A client on a fake transport, an in-memory secret store and a manual clock.
struct ClientFixture {
    explicit ClientFixture(core::Timings timings = {})
        : clock(core::UtcTime::fromMicroseconds(kStartSeconds * 1'000'000))
        , client(supabase::ClientOptions { kBaseUrl, kAnonKey }, transport, secrets, clock, timings)
    {
    }

    /// Puts a stored session in the secret store, as a previous run left it.
    void storeSession(const QString &access, const QString &refresh, qint64 expiresAt)
    {
        // The result is dereferenced below without a check, so the token answer must hold every
        // field that a stored session needs.
        const auto session
            = supabase::Session::fromStored(QJsonDocument::fromJson(tokenAnswer(access, refresh, expiresAt)).object());
        runTask(secrets.write(
            kStorageKey, QString::fromUtf8(QJsonDocument(session->toJson()).toJson(QJsonDocument::Compact))));
    }

    std::optional<supabase::Session> storedSession() const
    {
        // Reads the entries directly, without running a task. The result is empty when the key is
        // absent or its value does not form a session.
        const auto found = secrets.entries().constFind(kStorageKey);
        if (found == secrets.entries().cend())
            return std::nullopt;
        return supabase::Session::fromStored(QJsonDocument::fromJson(found->toUtf8()).object());
    }

    // The order matters: the client receives the three members above it, so it is built last and
    // destroyed first, while they still exist.
    FakeTransport transport;
    supabase::InMemorySecretStore secrets;
    core::ManualClock clock;
    supabase::SupabaseClient client;
};

} // namespace quenli::testing
