#pragma once

#include "gateway/http/http_server.h"

#include <QCoroTask>

#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <functional>

namespace quenli::testing {

/// An extension's webhook for tests: records every call, answers with a
/// chosen status and can act on the gateway with the service key the way a
/// real extension's backend would (a bot message, a shared panel state).
class StubExtension : public QObject {
    Q_OBJECT
public:
    struct Call {
        QJsonObject json;
        gateway::http::HeaderList headers;
        QByteArray body;
        QByteArray header(QByteArrayView name) const;
    };
    /// Runs on each call before the answer is sent.
    using Script = std::function<QCoro::Task<>(const Call &)>;

    StubExtension(QUrl gatewayUrl, QString serviceKey, QObject *parent = nullptr);

    bool listen();
    QUrl webhookUrl() const;

    void setReplyStatus(int status) { m_status = status; }
    /// A redirect's target, sent as Location with later answers; empty: none.
    void setReplyLocation(QByteArray location) { m_location = std::move(location); }
    void setScript(Script script) { m_script = std::move(script); }
    const QList<Call> &calls() const { return m_calls; }

    /// Inserts a message by the bot user into a channel; returns the HTTP status.
    [[nodiscard]] QCoro::Task<int> postBotMessage(QString channelId, QString botUserId, QString content);
    /// Writes the shared panel state of an installation; returns the HTTP status.
    [[nodiscard]] QCoro::Task<int> postPanelState(QString serverId, QString extensionId, QJsonObject state);

private:
    [[nodiscard]] QCoro::Task<gateway::http::HttpResponse> answer(gateway::http::HttpRequest request);
    [[nodiscard]] QCoro::Task<int> postRest(QString table, QJsonObject row, QByteArray prefer, QString query);

    gateway::http::HttpServer m_server;
    QNetworkAccessManager m_network;
    QUrl m_gatewayUrl;
    QString m_serviceKey;
    int m_status = 200;
    QByteArray m_location;
    Script m_script;
    QList<Call> m_calls;
};

} // namespace quenli::testing
