// "extension-webhook": passes a member's slash command or panel action to
// the extension's own server, after checking the member may send it.
#include "gateway/functions/functions_handler.h"
#include "gateway/functions/livekit_grant.h"
#include "gateway/functions/webhook_target.h"

#include "core/logging.h"

#include <QCoroNetworkReply>

#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace quenli::gateway::functions {

namespace {

// Qt counts this as time without any bytes moving, not as a limit on the whole exchange.
constexpr int kWebhookTimeoutMs = 10'000;
// What a member's event may carry to the extension: panel inputs are free
// text, and the extension should not have to take whatever a client sends.
constexpr qsizetype kMaxEventDataBytes = 32 * 1024;

// The match is exact and case-sensitive; an event not listed here is answered with 400 before the
// database is asked.
bool isKnownEvent(const QString &event)
{
    return event == u"slash_command" || event == u"panel.button_click" || event == u"panel.select_change"
        || event == u"panel.input_submit";
}

} // namespace

// The steps run from cheap to costly: the shape of the body, then the member's rights under the
// member's own transaction, then the secret under a privileged one, then the address check, and
// last the call itself. Each failed step answers at once, so the extension's server is contacted
// only when all of them have passed. The client learns only whether the event was accepted; the
// extension's own answer is not passed on.
QCoro::Task<http::HttpResponse> FunctionsHandler::extensionWebhook(Caller caller, QJsonObject body)
{
    if (caller.role != u"authenticated")
        co_return functionError(401, QStringLiteral("Unauthorized"));
    const QString event = body.value(u"event").toString();
    const QString serverId = body.value(u"server_id").toString();
    const QString extensionId = body.value(u"extension_id").toString();
    // toObject gives an empty object for a value of another type, so the check below also asks
    // isObject; an empty object that was really sent is accepted.
    QJsonObject data = body.value(u"data").toObject();
    if (!isKnownEvent(event) || !isUuidText(serverId) || !isUuidText(extensionId) || !body.value(u"data").isObject())
        co_return functionError(400, QStringLiteral("event, server_id, extension_id and data are required"));
    // Measured in compact form, so a client's whitespace does not count. The sender's id is added
    // later, so the forwarded data can be slightly larger than this limit.
    if (QJsonDocument(data).toJson(QJsonDocument::Compact).size() > kMaxEventDataBytes)
        co_return functionError(413, QStringLiteral("The event's data is too large"));

    db::Transaction tx = co_await db::Transaction::begin(m_context.pool, caller);
    const QString me = co_await profileId(tx);
    QList<db::PgParam> ids { db::PgParam(serverId), db::PgParam(extensionId) };
    // One row comes back only when the extension is installed and enabled in this server and the
    // caller is a member without a ban. No row therefore covers all of these cases, and the caller
    // gets the same 403 for each.
    const db::PgResult installed = co_await tx.exec(
        QByteArrayLiteral("select e.webhook_url from public.server_extensions se"
                          " join public.extensions e on e.id = se.extension_id"
                          " where se.server_id = $1::uuid and se.extension_id = $2::uuid and se.enabled"
                          "   and app.is_member($1::uuid) and not app.is_banned($1::uuid)"),
        ids);
    if (me.isEmpty() || installed.rows() == 0)
        co_return functionError(403, QStringLiteral("Forbidden"));
    // Strict parsing does not repair a malformed address; it leaves the URL invalid, which is
    // answered with 502 further down.
    const QUrl webhook(installed.text(0, 0), QUrl::StrictMode);

    // A slash command also names a channel: the caller must be allowed to use commands there, and
    // the command must be registered for this very extension. The channel id comes from free-form
    // data and was not checked as a uuid, so it goes through app.try_uuid instead of a plain cast.
    if (event == u"slash_command") {
        const QString channelId = data.value(u"channel_id").toString();
        const QString command = data.value(u"command").toString();
        QList<db::PgParam> params { db::PgParam(channelId), db::PgParam(serverId), db::PgParam(extensionId),
            db::PgParam(command) };
        const db::PgResult valid
            = co_await tx.exec(QByteArrayLiteral("select app.may_command_in(app.try_uuid($1), $2::uuid)"
                                                 "    and exists (select 1 from public.extension_slash_commands"
                                                 "                where extension_id = $3::uuid and command = $4)"),
                params);
        if (valid.value(0, 0) != "t")
            co_return functionError(403, QStringLiteral("Forbidden"));
    }
    // The queries above only read, so there is nothing to commit, and the transaction is over
    // before the slow outbound call.
    co_await tx.rollback();
    // The sender is who the token says, whatever the body claimed.
    data.insert(QStringLiteral("user_id"), me);

    // The secret is read in a transaction of its own, reached only after the caller's rights were
    // checked in the caller's own.
    db::Transaction secrets = co_await db::Transaction::beginPrivileged(m_context.pool);
    QList<db::PgParam> extension { db::PgParam(extensionId) };
    const db::PgResult secret = co_await secrets.exec(
        QByteArrayLiteral("select webhook_secret from public.extension_secrets where extension_id = $1::uuid"),
        extension);
    co_await secrets.rollback();

    if (!webhook.isValid() || (webhook.scheme() != u"http" && webhook.scheme() != u"https"))
        co_return functionError(502, QStringLiteral("The extension has no webhook"));
    const QJsonObject forwarded { { QStringLiteral("event"), event }, { QStringLiteral("server_id"), serverId },
        { QStringLiteral("extension_id"), extensionId }, { QStringLiteral("data"), data } };
    // These exact bytes are both signed and sent. Serialising a second time for either use would
    // risk a signature that does not match the body.
    const QByteArray payload = QJsonDocument(forwarded).toJson(QJsonDocument::Compact);
    const WebhookTarget target = co_await checkWebhookTarget(webhook, m_context.config.privateWebhooks, &m_network);
    if (!target.refusal.isEmpty()) {
        // The reason goes to the log only; the client gets a general message.
        qCWarning(core::lcGatewayFunctions).noquote() << "extension webhook refused:" << event << target.refusal;
        co_return functionError(502, QStringLiteral("The extension's webhook address is not allowed"));
    }
    QNetworkRequest request(target.url);
    // The header is empty when private targets are allowed: the URL then still holds the host
    // name, and Qt sets the Host header and the certificate name itself.
    if (!target.hostHeader.isEmpty()) {
        // Sent to the checked address under the extension's own name, over
        // HTTP/1.1, where the Host header (not the address) names the site.
        request.setRawHeader("Host", target.hostHeader);
        // The URL now holds an IP address, so without this the certificate would be checked
        // against that address instead of the extension's name.
        request.setPeerVerifyName(target.host);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    }
    // A redirect is a failed delivery: followed, it would carry the signed
    // event (or a GET) wherever the extension's server points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(kWebhookTimeoutMs);
    // An extension without a stored secret gets the event with neither of the two headers.
    if (secret.rows() == 1) {
        // The extension can tell our calls from forgeries: HMAC-SHA256 over
        // "<timestamp>.<body>" with its own secret.
        const QByteArray timestamp = QByteArray::number(m_context.clock.now().microseconds() / 1'000'000);
        // For timestamp 1700000000 the signed text is "1700000000." followed by the payload. The
        // receiver has to compute it over the raw body as it arrived, before parsing.
        const QByteArray signature = QMessageAuthenticationCode::hash(
            timestamp + '.' + payload, secret.value(0, 0), QCryptographicHash::Sha256)
                                         .toHex();
        request.setRawHeader("x-quenli-timestamp", timestamp);
        request.setRawHeader("x-quenli-signature", "sha256=" + signature);
    }
    QNetworkReply *reply = co_await m_network.post(request, payload);
    // Without any HTTP answer, as after a refused connection, the attribute is unset and the
    // status becomes 0, which the range check below treats as a failure.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError failure = reply->error();
    // The reply is ours to free. Deletion waits for the event loop, and the values needed
    // afterwards are already copied.
    reply->deleteLater();
    // Redirects end here as well: they are not followed, so a 302 arrives as a status outside 200
    // to 299.
    if (status < 200 || status >= 300) {
        qCWarning(core::lcGatewayFunctions) << "extension webhook failed:" << event << status << failure;
        co_return functionError(502, QStringLiteral("The extension did not accept the event"));
    }
    co_return http::HttpResponse::json(200, QByteArrayLiteral(R"({"ok":true})"));
}

} // namespace quenli::gateway::functions
