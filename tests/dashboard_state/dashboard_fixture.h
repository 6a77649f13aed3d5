#pragma once

#include "core/error_zone.h"
#include "flows/dashboard_flow.h"
#include "module/app_context.h"
#include "module/backend_session.h"
#include "providers/backend_client.h"
#include "shell/connectivity_notifier.h"
#include "supabase/secret_store.h"
#include "support/coro_test.h"
#include "support/fake_platform.h"
#include "support/fake_realtime_server.h"
#include "support/fake_transport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace quenli::testing {

inline QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

inline QByteArray body(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

inline QJsonObject userRow(const QString &id, const QString &name)
{
    return QJsonObject { { s(u"id"), id }, { s(u"auth_id"), id == s(u"me") ? s(u"u-1") : s(u"a-") + id },
        { s(u"username"), name }, { s(u"display_name"), name }, { s(u"status"), s(u"online") },
        { s(u"last_seen"), s(u"2026-01-01T00:00:00Z") }, { s(u"created_at"), s(u"2025-01-01T00:00:00Z") } };
}

inline QJsonObject serverRow(const QString &id, const QStringList &channelOrder = {}, const QString &owner = s(u"me"))
{
    return QJsonObject { { s(u"id"), id }, { s(u"name"), id.toUpper() }, { s(u"icon_url"), QJsonValue::Null },
        { s(u"owner_id"), owner }, { s(u"created_at"), s(u"2026-01-01T00:00:00Z") },
        { s(u"channel_order"), QJsonArray::fromStringList(channelOrder) }, { s(u"category_order"), QJsonArray() },
        { s(u"role_order"), QJsonArray() } };
}

inline QJsonObject channelRow(const QString &id, const QString &server, const QString &type = s(u"text"))
{
    return QJsonObject { { s(u"id"), id }, { s(u"server_id"), server }, { s(u"name"), id }, { s(u"type"), type },
        { s(u"category_id"), QJsonValue::Null }, { s(u"created_at"), s(u"2026-01-01T00:00:00Z") } };
}

/// The main screen's state over a backend session on a fake transport and a
/// fake real-time server, signed in as users.id "me" (account "u-1"). Every
/// request not scripted is answered with an empty list.
struct DashboardFixture {
    DashboardFixture()
    {
        realtime.listen();
        core::Timings timings;
        timings.realtimeBackoffUnit = std::chrono::milliseconds(5);
        timings.realtimePushTimeout = std::chrono::milliseconds(2000);
        module::AppContext::Options options;
        options.preferencesPath = prefsDir.filePath(s(u"prefs.json"));
        options.timings = timings;
        options.clock = clock;
        context = std::make_unique<module::AppContext>(fakes.services, options);
        context->errorZone().setHandler([this](std::exception_ptr error) { errors.append(error); });
        auto fakeTransport = std::make_unique<FakeTransport>();
        transport = fakeTransport.get();
        auto store = std::make_unique<supabase::InMemorySecretStore>();
        secrets = store.get();
        auto session = std::make_unique<module::BackendSession>(*context,
            supabase::ClientOptions { realtime.baseUrl(), s(u"anon-key") }, std::move(fakeTransport), std::move(store));
        backend = session.get();
        context->setBackend(std::move(session));
        connectivity = std::make_unique<shell::ConnectivityNotifier>(&fakes.connectivity);
        transport->answerEverything(200, "[]");
    }

    ~DashboardFixture()
    {
        state.reset();
        // Detached work ends before the session goes: its answers would
        // resume coroutines of a client that no longer exists.
        transport->release();
        const auto quiet = [this] { return transport->inFlight() == 0; };
        waitUntil([&] { return quiet() && (QCoreApplication::processEvents(), quiet()); });
    }

    /// Restores the stored sign-in of "me"; the profile loads.
    void signIn()
    {
        const QByteArray answer = QByteArray("{\"access_token\":\"access\",\"refresh_token\":\"refresh\","
                                             "\"token_type\":\"bearer\",\"expires_in\":3600,\"expires_at\":")
            + QByteArray::number(clock->now().microseconds() / 1'000'000 + 3600)
            + QByteArray(",\"user\":{\"id\":\"u-1\",\"email\":\"me@example.com\"}}");
        const auto session = supabase::Session::fromStored(QJsonDocument::fromJson(answer).object());
        runTask(secrets->write(backend->client().storageKey(),
            QString::fromUtf8(QJsonDocument(session->toJson()).toJson(QJsonDocument::Compact))));
        const QJsonArray me { userRow(s(u"me"), s(u"me")) };
        transport->on("GET", s(u"auth_id=eq.u-1"), 200, body(me));
        transport->on("GET", s(u"auth_id=eq.u-1"), 200, body(me));
        runTask(providers::initializeBackendClient(backend->client()));
        backend->auth().currentUserProvider.get();
        QVERIFY(waitUntil([this] { return backend->auth().currentUserProvider.read() != nullptr; }));
        settle();
    }

    /// The user's servers and, per server, its channels (any number of loads).
    void scriptServers(const QList<QPair<QString, QJsonArray>> &servers)
    {
        QStringList order;
        QJsonArray rows;
        for (const auto &[id, channels] : servers) {
            order.append(id);
            QStringList channelOrder;
            for (const QJsonValue &channel : channels)
                channelOrder.append(channel.toObject().value(s(u"id")).toString());
            rows.append(serverRow(id, channelOrder, owner));
        }
        m_servers = servers;
        transport->always("GET", s(u"/rest/v1/users?select=server_order&id=eq.me"), 200,
            body(QJsonObject { { s(u"server_order"), QJsonArray::fromStringList(order) } }));
        transport->always("GET", s(u"/rest/v1/servers?select=*&id=in."), 200, body(rows));
        for (const auto &[id, channels] : servers)
            transport->always("GET", s(u"/rest/v1/channels?select=*&server_id=eq.") + id, 200, body(channels));
    }

    flows::DashboardDeps deps()
    {
        return flows::DashboardDeps { .backend = *backend,
            .window = fakes.window,
            .connectivity = *connectivity,
            .preferences = context->preferences(),
            .zone = context->errorZone(),
            .clock = *clock,
            .timings = context->timings(),
            .updates = nullptr,
            .updatePrompt = nullptr,
            .lifecycle = &fakes.lifecycle };
    }

    flows::DashboardFlow &open()
    {
        state = std::make_unique<flows::DashboardFlow>(deps());
        return *state;
    }

    /// Opens the screen and draws its first frame; the global channels join.
    flows::DashboardFlow &openAndDraw()
    {
        open();
        state->firstFrameDrawn();
        waitUntil(
            [this] { return realtime.isJoined(s(u"unread-global")) && realtime.isJoined(s(u"channels-realtime")); });
        return *state;
    }

    /// Lets every detached request and deferred choice run, until the fakes go quiet.
    void settle() { QVERIFY(waitUntilQuiet()); }

    std::optional<QString> selectedServer() { return backend->servers().selectedServerIdProvider.read(); }
    std::optional<QString> selectedChannel() { return backend->servers().selectedChannelIdProvider.read(); }
    std::optional<QString> selectedFriend() { return backend->social().selectedFriendIdProvider.read(); }

    /// Requests sent whose "path?query" contains `target`.
    int sent(const QByteArray &method, const QString &target) const { return transport->count(method, target); }
    /// The index of the first request matching, or -1.
    int indexOf(const QByteArray &method, const QString &target) const
    {
        const auto &requests = transport->requests();
        for (int i = 0; i < requests.size(); ++i) {
            if (requests.at(i).method == method && targetOf(requests.at(i)).contains(target))
                return i;
        }
        return -1;
    }

    /// Who owns the scripted servers; the owner sees every channel.
    QString owner = s(u"me");
    QTemporaryDir prefsDir;
    std::shared_ptr<core::ManualClock> clock
        = std::make_shared<core::ManualClock>(core::UtcTime::fromMicroseconds(1767225600LL * 1'000'000));
    FakePlatform fakes;
    FakeRealtimeServer realtime;
    QList<std::exception_ptr> errors;
    std::unique_ptr<module::AppContext> context;
    FakeTransport *transport = nullptr;
    supabase::InMemorySecretStore *secrets = nullptr;
    module::BackendSession *backend = nullptr;
    std::unique_ptr<shell::ConnectivityNotifier> connectivity;
    std::unique_ptr<flows::DashboardFlow> state;

private:
    QList<QPair<QString, QJsonArray>> m_servers;
};

} // namespace quenli::testing
