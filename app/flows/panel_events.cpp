#include "flows/panel_events.h"

#include "module/backend_session.h"
#include "services/message_file_service.h"

namespace quenli::flows {

QJsonObject panelEventBody(
    const PanelEvent &event, const QString &serverId, const QString &extensionId, const QString &userId)
{
    QJsonObject data;
    QString name;
    switch (event.kind) {
    case PanelEvent::Kind::ButtonClick:
        name = QStringLiteral("panel.button_click");
        data.insert(QStringLiteral("button_id"), event.controlId);
        break;
    case PanelEvent::Kind::SelectChange:
        name = QStringLiteral("panel.select_change");
        data.insert(QStringLiteral("select_id"), event.controlId);
        data.insert(QStringLiteral("value"), event.value);
        break;
    case PanelEvent::Kind::InputSubmit:
        name = QStringLiteral("panel.input_submit");
        data.insert(QStringLiteral("input_id"), event.controlId);
        data.insert(QStringLiteral("value"), event.value);
        break;
    }
    data.insert(QStringLiteral("user_id"), userId);
    data.insert(QStringLiteral("values"), event.values);
    return {
        { QStringLiteral("event"), name },
        { QStringLiteral("server_id"), serverId },
        { QStringLiteral("extension_id"), extensionId },
        { QStringLiteral("data"), data },
    };
}

QCoro::Task<bool> sendPanelEvent(
    module::BackendSession &backend, QString serverId, QString extensionId, PanelEvent event)
{
    const auto user = backend.auth().currentUserProvider.read();
    if (!user)
        co_return false;
    const QJsonObject body = panelEventBody(event, serverId, extensionId, user->id);
    services::MessageFileService webhook(backend.client());
    co_await webhook.invokeExtensionWebhook(body);
    co_return true;
}

} // namespace quenli::flows
