#pragma once

#include "core/error_zone.h"
#include "gateway/realtime/change_feed.h"
#include "gateway/realtime/channel_access.h"
#include "gateway/realtime/realtime_context.h"
#include "gateway/realtime/realtime_hub.h"
#include "gateway/realtime/realtime_token.h"
#include "gateway/realtime/table_catalog.h"
#include "gateway/realtime/visibility_check.h"
#include "gateway/router.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QWebSocketServer>

namespace quenli::gateway::realtime {

/// "/realtime/v1": the WebSocket the clients keep open, and
/// POST /api/broadcast for servers that send without one.
class RealtimeService : public QObject, public Handler {
    Q_OBJECT
public:
    RealtimeService(const Context &context, RealtimeLimits limits, QObject *parent = nullptr);
    ~RealtimeService() override;

    /// Starts listening for changes; false (and `error`) when it cannot.
    bool start(QString *error);

    /// The upgrade hook for "/realtime/v1/websocket": takes every socket, and
    /// answers one with a bad API key or version with the HTTP error.
    bool takeUpgrade(QTcpSocket *socket, const http::HttpRequest &head);

    [[nodiscard]] QCoro::Task<http::HttpResponse> handle(http::HttpRequest request) override;
    /// A broadcast's key and token, checked before its body is read.
    [[nodiscard]] QCoro::Task<http::HttpResponse> admit(http::HttpRequest head) override;

    RealtimeHub &hub() { return m_hub; }

private:
    void acceptPending();
    TokenCheck connectionToken(const QByteArray &apiKey) const;
    /// Why a handshake is turned away, if it is.
    std::optional<http::HttpResponse> refusal(const http::HttpRequest &request) const;
    [[nodiscard]] QCoro::Task<http::HttpResponse> broadcast(http::HttpRequest request);

    const Context &m_context;
    core::ErrorZone m_zone;
    TableCatalog m_catalog;
    ChannelAccess m_access;
    db::DbPool m_checkPool; // the visibility checks', apart from requests'
    VisibilityCheck m_visibility;
    RealtimeContext m_realtime;
    RealtimeHub m_hub;
    ChangeFeed m_feed;
    QWebSocketServer m_server;
    /// Connections in their handshake, by peer: the WebSocket made of one
    /// does not tell which it was.
    QHash<QString, QPointer<QTcpSocket>> m_upgrading;
};

} // namespace quenli::gateway::realtime
