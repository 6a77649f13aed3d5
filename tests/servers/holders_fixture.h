/*
 * Builds JSON rows in the shape of REST answers and runs the client and the provider objects over
 * a scripted transport. HoldersFixture signs in during construction; after that a test can load
 * the server list, select a server and finish with settled(). The helpers script their answers
 * first, then trigger the requests through a provider and wait until the scripted answers are used
 * up. An answer that nothing asks for therefore fails the wait, just as a missing request would.
 */
#pragma once

#include "core/error_zone.h"
#include "providers/auth_providers.h"
#include "providers/backend_client.h"
#include "providers/permission_providers.h"
#include "providers/role_providers.h"
#include "providers/server_providers.h"
#include "supabase_fixture.h"
#include "support/text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace quenli::testing {

// Anything that is not an array is written as an object, so a null value becomes "{}" rather than
// "null".
inline QByteArray body(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// The name is the id in upper case, so a test can tell the two fields apart. The default owner
// "me" is the user HoldersFixture signs in as.
inline QJsonObject serverRow(const QString &id, const QStringList &channelOrder = {},
    const QStringList &categoryOrder = {}, const QStringList &roleOrder = {}, const QString &owner = s(u"me"))
{
    return QJsonObject { { s(u"id"), id }, { s(u"name"), id.toUpper() }, { s(u"icon_url"), QJsonValue::Null },
        { s(u"owner_id"), owner }, { s(u"created_at"), s(u"2026-01-01T00:00:00Z") },
        { s(u"channel_order"), QJsonArray::fromStringList(channelOrder) },
        { s(u"category_order"), QJsonArray::fromStringList(categoryOrder) },
        { s(u"role_order"), QJsonArray::fromStringList(roleOrder) } };
}

// An empty category is sent as JSON null, not as an empty string, to stand for a channel outside
// any category.
inline QJsonObject channelRow(const QString &id, const QString &server, const QString &category = {})
{
    return QJsonObject { { s(u"id"), id }, { s(u"server_id"), server }, { s(u"name"), id }, { s(u"type"), s(u"text") },
        { s(u"category_id"), category.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(category) },
        { s(u"created_at"), s(u"2026-01-01T00:00:00Z") } };
}

inline QJsonObject categoryRow(const QString &id, const QString &server)
{
    return QJsonObject { { s(u"id"), id }, { s(u"server_id"), server }, { s(u"name"), id },
        { s(u"created_at"), s(u"2026-01-01T00:00:00Z") } };
}

inline QJsonObject roleRow(const QString &id, const QString &server, bool isDefault = false)
{
    return QJsonObject { { s(u"id"), id }, { s(u"server_id"), server }, { s(u"name"), id },
        { s(u"color"), QJsonValue::Null }, { s(u"permissions"), 933505 }, { s(u"is_default"), isDefault },
        { s(u"created_at"), s(u"2026-01-01T00:00:00Z") } };
}

inline QJsonObject idRow(const QString &id)
{
    return QJsonObject { { s(u"id"), id } };
}

template <class T> QStringList idsOf(const QList<T> &items)
{
    QStringList ids;
    for (const T &item : items)
        ids.append(item.id);
    return ids;
}

// A body that is not a JSON object, such as an array or an empty body, comes back as an empty
// object.
inline QJsonObject sentBody(const supabase::HttpRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

/// A client on a fake transport for REST, with the real-time feed at `baseUrl`.
struct FakeClient {
    explicit FakeClient(const QUrl &baseUrl)
        : clock(core::UtcTime::fromMicroseconds(kStartSeconds * 1'000'000))
        , client(supabase::ClientOptions { baseUrl, kAnonKey }, transport, secrets, clock)
    {
    }

    /// A stored session of account "u-1", as a previous run left it.
    void storeSession()
    {
        // Parsing the token answer and serialising the session again stores it in the client's own
        // format. The time passed is 3600 seconds after the moment the manual clock starts at.
        const auto session = supabase::Session::fromStored(
            QJsonDocument::fromJson(tokenAnswer(s(u"access"), s(u"refresh"), kStartSeconds + 3600)).object());
        runTask(secrets.write(
            client.storageKey(), QString::fromUtf8(QJsonDocument(session->toJson()).toJson(QJsonDocument::Compact))));
    }

    // The client is constructed from the transport, secrets and clock, so they must stay declared
    // before it. Members are initialised in declaration order and destroyed in reverse.
    FakeTransport transport;
    supabase::InMemorySecretStore secrets;
    core::ManualClock clock;
    supabase::SupabaseClient client;
};

/// The server, role and permission holders on a fake transport, signed in as
/// users.id "me" (account "u-1").
struct HoldersFixture {
    explicit HoldersFixture(const QUrl &baseUrl = kBaseUrl)
        : zone([this](std::exception_ptr error) { errors.append(error); })
        , f(baseUrl)
    {
        f.client.setErrorZone(zone);
        // Must come before initializeBackendClient, which is to find the session already stored.
        f.storeSession();
        QJsonObject me = QJsonObject { { s(u"id"), s(u"me") }, { s(u"auth_id"), s(u"u-1") },
            { s(u"username"), s(u"me") }, { s(u"status"), s(u"online") },
            { s(u"last_seen"), s(u"2026-01-01T00:00:00Z") }, { s(u"created_at"), s(u"2025-01-01T00:00:00Z") } };
        // The replayed initial session and the first load both fetch the profile.
        f.transport.on("GET", s(u"auth_id=eq.u-1"), 200, body(QJsonArray { me }));
        f.transport.on("GET", s(u"auth_id=eq.u-1"), 200, body(QJsonArray { me }));
        runTask(providers::initializeBackendClient(f.client));
        auth = std::make_unique<providers::AuthProviders>(f.client, zone);
        // Reading the provider starts the profile load; the wait below needs both scripted profile
        // answers used and a current user present.
        auth->currentUserProvider.get();
        waitUntil([this] { return f.transport.unused().isEmpty() && auth->currentUserProvider.read(); });
        QVERIFY(waitUntilQuiet());
        // The holders are built only once the profile is there and the client is quiet, so sign-in
        // requests cannot mix with those a test scripts later.
        servers = std::make_unique<providers::ServerProviders>(f.client, zone, auth->currentUserProvider);
        roles = std::make_unique<providers::RoleProviders>(f.client, zone, *servers);
        permissions = std::make_unique<providers::PermissionProviders>(auth->currentUserProvider, *servers, *roles);
    }

    /// Scripts the server list load: the user's order, then the rows.
    void scriptServerList(const QStringList &order, const QJsonArray &rows)
    {
        f.transport.on("GET", s(u"/rest/v1/users?select=server_order&id=eq.me"), 200,
            body(QJsonObject { { s(u"server_order"), QJsonArray::fromStringList(order) } }));
        // With an empty order no row request is expected. Scripting one anyway would leave an
        // unused answer and make loadServers() time out.
        if (!order.isEmpty())
            f.transport.on("GET", s(u"/rest/v1/servers?select=*&id=in."), 200, body(rows));
    }

    void loadServers(const QStringList &order, const QJsonArray &rows)
    {
        scriptServerList(order, rows);
        servers->serversProvider.get();
        QVERIFY(waitUntil([this] { return f.transport.unused().isEmpty(); }));
        QVERIFY(waitUntilQuiet());
    }

    /// Selects `serverId` with its channels,
    /// categories and members (the per-server holders are built).
    void selectServer(const QString &serverId, const QJsonArray &channels, const QJsonArray &categories = {})
    {
        f.transport.on("GET", s(u"/rest/v1/channels?select=*&server_id=eq.") + serverId, 200, body(channels));
        f.transport.on(
            "GET", s(u"/rest/v1/channel_categories?select=*&server_id=eq.") + serverId, 200, body(categories));
        // The answers are scripted before the selection changes, because a holder may send its
        // request as soon as it sees the new id.
        servers->selectedServerIdProvider.set(serverId);
        servers->channelsProvider.get();
        servers->categoriesProvider.get();
        QVERIFY(
            waitUntil([this] { return servers->channelsProvider.get().isLoaded() && f.transport.unused().isEmpty(); }));
        QVERIFY(waitUntilQuiet());
    }

    bool settled()
    {
        // The checks run left to right: first every scripted answer must be used, then no error
        // may have reached the zone, and no request may have arrived without a script. It returns
        // a bool so that the calling test can wrap it in QVERIFY.
        return waitUntil([this] { return f.transport.unused().isEmpty(); }) && errors.isEmpty()
            && f.transport.unexpected().isEmpty();
    }

    // Declared before the zone, whose callback appends here, so the list is still alive while the
    // zone and the client are destroyed.
    QList<std::exception_ptr> errors;
    // Outlives the client, which reports to it.
    core::ErrorZone zone;
    FakeClient f;
    // Each holder is built from ones above it: servers from auth, roles from servers, permissions
    // from all three. Keep this order, so that destruction runs from the dependents back to what
    // they use.
    std::unique_ptr<providers::AuthProviders> auth;
    std::unique_ptr<providers::ServerProviders> servers;
    std::unique_ptr<providers::RoleProviders> roles;
    std::unique_ptr<providers::PermissionProviders> permissions;
};

} // namespace quenli::testing
