/*
 * Decides whether a webhook URL may be called and pins it to the address that was checked.
 * checkWebhookTarget resolves the host through lookUp, tests every address with isPrivateAddress,
 * then puts the first one into the URL. The original name is kept beside it for the Host header
 * and the certificate check.
 */
#include "gateway/functions/webhook_target.h"

#include <QCoroFuture>

#include <QHostInfo>
#include <QPromise>

#include <memory>

namespace quenli::gateway::functions {

namespace {

QCoro::Task<QHostInfo> lookUp(QString host, QObject *context)
{
    // QPromise can only be moved, while the callback may need copying, so it is shared; the
    // callback's copy also keeps it alive until the answer comes.
    auto promise = std::make_shared<QPromise<QHostInfo>>();
    QFuture<QHostInfo> future = promise->future();
    promise->start();
    QHostInfo::lookupHost(host, context, [promise](const QHostInfo &info) {
        promise->addResult(info);
        promise->finish();
    });
    co_return co_await future;
}

} // namespace

bool isPrivateAddress(const QHostAddress &address)
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped) {
        const QHostAddress ipv4(v4);
        static const QList<std::pair<QHostAddress, int>> ranges {
            { QHostAddress(QStringLiteral("0.0.0.0")), 8 }, { QHostAddress(QStringLiteral("10.0.0.0")), 8 },
            { QHostAddress(QStringLiteral("100.64.0.0")), 10 }, { QHostAddress(QStringLiteral("127.0.0.0")), 8 },
            { QHostAddress(QStringLiteral("169.254.0.0")), 16 }, { QHostAddress(QStringLiteral("172.16.0.0")), 12 },
            { QHostAddress(QStringLiteral("192.168.0.0")), 16 },
            { QHostAddress(QStringLiteral("224.0.0.0")), 3 }, // multicast, reserved and broadcast
        };
        for (const auto &[network, prefix] : ranges) {
            if (ipv4.isInSubnet(network, prefix))
                return true;
        }
        return false;
    }
    return address.isNull() || address == QHostAddress::AnyIPv6 || address.isLoopback() || address.isLinkLocal()
        || address.isSiteLocal() || address.isUniqueLocalUnicast() || address.isMulticast();
}

QCoro::Task<WebhookTarget> checkWebhookTarget(QUrl url, bool allowPrivate, QObject *context)
{
    WebhookTarget target;
    target.url = url;
    target.host = url.host();
    // Nothing is looked up or pinned here; the empty hostHeader tells the caller so.
    if (allowPrivate)
        co_return target;
    const QHostInfo info = co_await lookUp(url.host(), context);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        target.refusal = QStringLiteral("the webhook's host cannot be resolved");
        co_return target;
    }
    // One private address among several is enough to refuse the host.
    for (const QHostAddress &address : info.addresses()) {
        if (isPrivateAddress(address)) {
            target.refusal = QStringLiteral("the webhook's address is on a private network");
            co_return target;
        }
    }
    const QHostAddress chosen = info.addresses().constFirst();
    target.hostHeader = url.authority(QUrl::FullyEncoded).toUtf8();
    const qsizetype at = target.hostHeader.lastIndexOf('@');
    if (at >= 0)
        target.hostHeader.remove(0, at + 1);
    target.url.setHost(chosen.toString());
    co_return target;
}

} // namespace quenli::gateway::functions
