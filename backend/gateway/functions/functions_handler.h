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
    /// `throttle` counts failed password checks with the auth service's.
    FunctionsHandler(const Context &context, auth::SignInThrottle &throttle);

    [[nodiscard]] QCoro::Task<http::HttpResponse> handle(http::HttpRequest request) override;
    /// The key and the token, checked before the body is read.
    [[nodiscard]] QCoro::Task<http::HttpResponse> admit(http::HttpRequest head) override;

private:
    /// The answer refusing a request without a valid key and token, if any.
    std::optional<http::HttpResponse> refusal(const http::HttpRequest &request) const;
    [[nodiscard]] QCoro::Task<http::HttpResponse> login(QJsonObject body, QString address);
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
