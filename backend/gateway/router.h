#pragma once

#include "gateway/http/http_server.h"

#include <QCoroTask>

#include <QList>
#include <QString>

namespace quenli::gateway {

/// A service behind one path prefix ("/rest/v1"). The router fills
/// request.subPath / rawSubPath with what follows the prefix ("" or "/...").
/// A handler answers every request it gets, errors included, and may throw
/// only for faults (they become a bare 500).
class Handler {
public:
    virtual ~Handler() = default;
    [[nodiscard]] virtual QCoro::Task<http::HttpResponse> handle(http::HttpRequest request) = 0;
    /// A request's head before its body is read (`request.admission`): 100
    /// lets the body come, any other answer refuses the request. Checks what
    /// the head alone can tell (keys, tokens, rights), so that a refused
    /// body is never held in memory. Lets every head through by default.
    [[nodiscard]] virtual QCoro::Task<http::HttpResponse> admit(http::HttpRequest head);
};

/// Routes by path prefix at segment boundaries, the longest prefix first.
class Router {
public:
    /// `handler` is not owned and must outlive the router.
    void add(const QString &prefix, Handler *handler);

    /// WebSocket (or other) upgrades of requests under `prefix`; the hook takes
    /// the socket as http::UpgradeHook describes.
    void addUpgrade(const QString &prefix, http::UpgradeHook hook);

    [[nodiscard]] QCoro::Task<http::HttpResponse> dispatch(http::HttpRequest request);
    bool upgrade(QTcpSocket *socket, const http::HttpRequest &head);

private:
    template <class T> struct Route {
        QString prefix;
        T target;
    };
    template <class T> static const Route<T> *match(const QList<Route<T>> &routes, const QString &path);

    QList<Route<Handler *>> m_routes;
    QList<Route<http::UpgradeHook>> m_upgrades;
};

} // namespace quenli::gateway
