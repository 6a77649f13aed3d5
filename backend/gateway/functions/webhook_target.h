#pragma once

#include <QCoroTask>

#include <QHostAddress>
#include <QString>
#include <QUrl>

class QObject;

namespace quenli::gateway::functions {

/// Whether `address` lies in the gateway's own networks rather than on the
/// internet: unspecified, loopback, link-local, private (RFC 1918, unique
/// local), shared (RFC 6598), multicast or broadcast, IPv4-mapped ones too.
bool isPrivateAddress(const QHostAddress &address);

/// Where a webhook call goes, once its address is checked.
struct WebhookTarget {
    QUrl url; // with the host replaced by the checked address, when pinned
    QByteArray hostHeader; // the original authority, when pinned
    QString host; // the original host name, for certificate checks
    QString refusal; // why the address is refused; empty when it is not
};

/// Resolves the webhook's host and refuses it when any of its addresses is
/// private, unless `allowPrivate`. The call then goes to the address that
/// was checked, so a second look-up cannot point it elsewhere.
[[nodiscard]] QCoro::Task<WebhookTarget> checkWebhookTarget(QUrl url, bool allowPrivate, QObject *context);

} // namespace quenli::gateway::functions
