/*
 * Picks a handler or an upgrade hook by the path's prefix and passes the request on to it. Both
 * route lists are sorted longest prefix first as entries are added, so match() can stop at its
 * first hit. dispatch() fills in the sub-paths, and then the admission flag decides between
 * admit() and handle().
 */
#include "gateway/router.h"

#include <QJsonObject>

namespace quenli::gateway {

using http::HttpRequest;
using http::HttpResponse;

QCoro::Task<HttpResponse> Handler::admit(HttpRequest)
{
    co_return HttpResponse::empty(100);
}

void Router::add(const QString &prefix, Handler *handler)
{
    m_routes.append({ prefix, handler });
    // The sort is stable, so of two equal prefixes the one added first wins.
    std::stable_sort(m_routes.begin(), m_routes.end(),
        [](const auto &a, const auto &b) { return a.prefix.size() > b.prefix.size(); });
}

void Router::addUpgrade(const QString &prefix, http::UpgradeHook hook)
{
    m_upgrades.append({ prefix, std::move(hook) });
    std::stable_sort(m_upgrades.begin(), m_upgrades.end(),
        [](const auto &a, const auto &b) { return a.prefix.size() > b.prefix.size(); });
}

template <class T> const Router::Route<T> *Router::match(const QList<Route<T>> &routes, const QString &path)
{
    for (const Route<T> &route : routes) {
        // "/rest/v1" matches "/rest/v1" and "/rest/v1/items" but not "/rest/v10". Register
        // prefixes without a trailing slash: "/rest/v1/" would miss "/rest/v1/items".
        if (path.startsWith(route.prefix)
            && (path.size() == route.prefix.size() || path.at(route.prefix.size()) == u'/'))
            return &route;
    }
    return nullptr;
}

QCoro::Task<HttpResponse> Router::dispatch(HttpRequest request)
{
    const Route<Handler *> *route = match(m_routes, request.path);
    // match() sees the decoded path, but rawSubPath is cut by the prefix's byte length, so the raw
    // path must start with the same bytes. A prefix sent percent-encoded gets the 404.
    if (!route || !request.rawPath.startsWith(route->prefix.toUtf8()))
        co_return HttpResponse::json(404,
            QJsonDocument(
                QJsonObject { { QStringLiteral("message"), QStringLiteral("no Route matched with those values") } }));
    request.rawSubPath = request.rawPath.mid(route->prefix.toUtf8().size());
    request.subPath = request.path.mid(route->prefix.size());
    Handler *handler = route->target;
    if (request.admission)
        co_return co_await handler->admit(std::move(request));
    co_return co_await handler->handle(std::move(request));
}

bool Router::upgrade(QTcpSocket *socket, const HttpRequest &head)
{
    const Route<http::UpgradeHook> *route = match(m_upgrades, head.path);
    return route && route->target(socket, head);
}

} // namespace quenli::gateway
