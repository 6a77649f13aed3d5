#pragma once

#include "gateway/gateway.h"
#include "support/local_backend.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QUrl>

#include <memory>

namespace quenli::testing {

/// A throwaway backend to send REST requests to, as the client would.
class RestFixture {
public:
    enum class Kind {
        Fixture, // the small fixture schema behind an in-process gateway
        Application, // the application's schema with demo data behind the built gateway
    };
    explicit RestFixture(Kind kind = Kind::Fixture);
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
    /// The gateway's base address, for tests that send requests themselves.
    QUrl url() const { return m_url; }
    /// The fixture's database (Kind::Fixture), for a gateway of a test's own.
    QString databaseUrl() const { return m_dbUrl; }

    /// An access token for `userId` (role authenticated), or expired.
    QByteArray userToken(const QString &userId, qint64 lifetimeSeconds = 3600) const;
    QByteArray serviceKey() const;
    QByteArray anonKey() const;

private:
    void startFixture();

    std::unique_ptr<LocalBackend> m_backend;
    QUrl m_url;
    QString m_dbUrl;
    std::unique_ptr<gateway::Gateway> m_gateway;
    QNetworkAccessManager m_network;
    bool m_ready = false;
    QString m_error;
};

/// JSON text compared as values (key order and spacing ignored).
bool sameJson(const QByteArray &actual, const QByteArray &expected);

/// Query items of a REST request, in order.
using Query = QList<std::pair<QString, QString>>;

inline std::pair<QString, QString> q(const char *key, const QString &value)
{
    return { QString::fromUtf8(key), value };
}

inline std::pair<QString, QString> q(const char *key, const char *value)
{
    return { QString::fromUtf8(key), QString::fromUtf8(value) };
}

/// A PostgREST equality filter's value.
inline QString eq(const QString &value)
{
    return QStringLiteral("eq.") + value;
}

/// The Accept header asking for one object instead of an array.
inline const QByteArray objectAccept = "application/vnd.pgrst.object+json";

/// Ids of the users and servers in fixture.sql.
namespace fixture {
inline const QString U1 = QStringLiteral("00000000-0000-4000-8000-000000000001");
inline const QString U2 = QStringLiteral("00000000-0000-4000-8000-000000000002");
inline const QString S1 = QStringLiteral("00000000-0000-4000-8000-0000000000a1");
inline const QString S2 = QStringLiteral("00000000-0000-4000-8000-0000000000a2");
} // namespace fixture

} // namespace quenli::testing
