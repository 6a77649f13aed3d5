#pragma once

#include "gateway/gateway.h"
#include "pg_cluster.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>

#include <memory>

namespace quenli::testing {

/// A cluster with the fixture schema and an in-process gateway in front of it.
class RestFixture {
public:
    RestFixture();
    bool isReady() const { return m_ready; }
    QString errorString() const { return m_error; }

    struct Reply {
        int status = 0;
        QByteArray body;
        QJsonDocument json;
        QByteArray header(const QByteArray &name) const;
        QList<std::pair<QByteArray, QByteArray>> headers;
    };
    struct Call {
        QByteArray method = "GET";
        QString path; // "/rest/v1/users"
        QList<std::pair<QString, QString>> query; // decoded; encoded here as a client must
        QByteArray body;
        QByteArray token; // bearer; empty: the anon key
        QList<std::pair<QByteArray, QByteArray>> headers;
        bool withApiKey = true;
    };
    Reply send(const Call &call);

    /// An access token for `userId` (role authenticated), or expired.
    QByteArray userToken(const QString &userId, qint64 lifetimeSeconds = 3600) const;
    QByteArray serviceKey() const;
    QByteArray anonKey() const;

    const PgCluster &cluster() const { return *m_cluster; }

private:
    std::unique_ptr<PgCluster> m_cluster;
    std::unique_ptr<gateway::Gateway> m_gateway;
    QNetworkAccessManager m_network;
    bool m_ready = false;
    QString m_error;
};

/// JSON text compared as values (key order and spacing ignored).
bool sameJson(const QByteArray &actual, const QByteArray &expected);

} // namespace quenli::testing
