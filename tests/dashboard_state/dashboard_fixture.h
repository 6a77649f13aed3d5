#pragma once

#include "core/error_zone.h"
#include "flows/dashboard_flow.h"
#include "support/coro_test.h"
#include "support/session_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace quenli::testing {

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
struct DashboardFixture : SessionFixture {
    DashboardFixture()
        : SessionFixture(timings())
    {
    }

    ~DashboardFixture() override
    {
        state.reset();
        endDetachedWork();
    }

    static core::Timings timings()
    {
        core::Timings timings;
        timings.realtimePushTimeout = std::chrono::milliseconds(2000);
        return timings;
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
    std::unique_ptr<flows::DashboardFlow> state;

private:
    QList<QPair<QString, QJsonArray>> m_servers;
};

/// Opens the dashboard and waits until the first server's "c1" is shown and joined.
inline void openFirstChannel(DashboardFixture &f)
{
    f.openAndDraw();
    QVERIFY(waitUntil([&] { return f.selectedChannel() == s(u"c1") && f.realtime.isJoined(s(u"messages-c1")); }));
    f.settle();
}

} // namespace quenli::testing
