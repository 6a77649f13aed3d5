#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

namespace quenli::module {
class BackendSession;
}

namespace quenli::flows {

/// What a user did in an extension's panel that the extension hears of.
struct PanelEvent {
    enum class Kind { ButtonClick, SelectChange, InputSubmit };
    Kind kind = Kind::ButtonClick;
    /// The button's (or list action's), select's or input's id.
    QString controlId;
    /// The chosen option's value or the submitted text; unused for a button.
    QString value;
    /// The panel's values at that moment.
    QJsonObject values;
};

/// The "extension-webhook" body of `event` in the panel of `extensionId`
/// (the extension's id, not its installation's) in `serverId`.
QJsonObject panelEventBody(
    const PanelEvent &event, const QString &serverId, const QString &extensionId, const QString &userId);

/// Sends `event` as the signed-in user; false when nobody is signed in
/// (nothing is sent). The function's failures reach the caller.
[[nodiscard]] QCoro::Task<bool> sendPanelEvent(
    module::BackendSession &backend, QString serverId, QString extensionId, PanelEvent event);

} // namespace quenli::flows
