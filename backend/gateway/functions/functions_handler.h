#pragma once

#include "gateway/auth/sessions.h"
#include "gateway/context.h"
#include "gateway/db/transaction.h"
#include "gateway/router.h"

#include <QNetworkAccessManager>
#include <QStringList>

#include <optional>

namespace quenli::gateway::functions {

/// /functions/v1: the server functions "login", "livekit-token" and
/// "extension-webhook". Like the hosted platform, every call needs a valid
/// JWT (the anonymous key counts); each function then checks what it needs.
class FunctionsHandler : public Handler {
public:
    explicit FunctionsHandler(const Context &context);

    [[nodiscard]] QCoro::Task<http::HttpResponse> handle(http::HttpRequest request) override;

private:
    [[nodiscard]] QCoro::Task<http::HttpResponse> login(QJsonObject body);
    [[nodiscard]] QCoro::Task<http::HttpResponse> liveKitToken(Caller caller, QJsonObject body);
    [[nodiscard]] QCoro::Task<http::HttpResponse> extensionWebhook(Caller caller, QJsonObject body);

    /// The caller's users.id (not the auth id), or empty.
    [[nodiscard]] static QCoro::Task<QString> profileId(db::Transaction &tx);
    /// What the caller may publish in a voice channel's room, or nullopt when
    /// they may not join it.
    [[nodiscard]] QCoro::Task<std::optional<QStringList>> channelSources(db::Transaction &tx, QString channelId);
    [[nodiscard]] QCoro::Task<bool> mayJoinCall(db::Transaction &tx, QString me, QString room);

    const Context &m_context;
    auth::Sessions m_sessions;
    QNetworkAccessManager m_network;
};

/// {"error": message} with `status`, the form every function refuses with.
http::HttpResponse functionError(int status, const QString &message);

} // namespace quenli::gateway::functions
