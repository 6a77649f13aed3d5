#pragma once

#include "core/clock.h"
#include "gateway/gateway.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <memory>

namespace quenli::testing {

class LocalBackend;

/// The database every test class of this executable shares (set by main).
LocalBackend *sharedBackend();
void setSharedBackend(LocalBackend *backend);

struct Reply {
    int status = 0;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers; // lower-case names

    QJsonObject json() const;
    QJsonArray array() const;
};

/// An account made through sign-up, with its first session.
struct Account {
    QString email;
    QString password;
    QString username;
    QString authId; // auth.users.id
    QString userId; // users.id
    QString accessToken;
    QString refreshToken;
};

/// A gateway in this process on the shared database, with a clock the test
/// moves, and a client to talk to it.
class GatewayFixture {
public:
    explicit GatewayFixture(int jwtLifetimeSeconds = 3600);
    ~GatewayFixture();

    bool start(QString *error);

    /// When set before start(), the gateway reaches the database through this
    /// port (a TcpProxy's) instead of directly.
    quint16 dbPort = 0;

    core::ManualClock clock;
    QString anonKey() const { return m_config.anonKey; }
    QString serviceKey() const { return m_config.serviceKey; }
    QUrl url() const { return m_gateway->url(); }
    const gateway::Config &config() const { return m_config; }
    /// The settings, to change before start().
    gateway::Config &settings() { return m_config; }

    /// A request with apikey = the anonymous key and the given bearer (the
    /// anonymous key when empty). `extraHeaders` may override both.
    Reply send(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body = {},
        const QString &bearer = {}, const QList<std::pair<QByteArray, QByteArray>> &extraHeaders = {});
    Reply postJson(const QString &pathAndQuery, const QJsonObject &body, const QString &bearer = {});

    /// A new account with a unique user name starting with `prefix`.
    Account signUp(const QString &prefix);
    Reply passwordGrant(const QString &email, const QString &password);
    Reply refreshGrant(const QString &refreshToken);

    /// Runs SQL as the database owner and returns the first column of the
    /// first row (empty when none). For test set-up only.
    QString sql(const QString &statement, const QStringList &params = {});

private:
    gateway::Config m_config;
    QTemporaryDir m_storage;
    std::unique_ptr<gateway::Gateway> m_gateway;
    QNetworkAccessManager m_network;
};

} // namespace quenli::testing
