#pragma once

#include "core/clock.h"
#include "gateway/gateway.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <memory>

namespace quenli::testing {

class LocalBackend;

/// The database every test class of this executable shares (set by main).
LocalBackend *sharedBackend();
void setSharedBackend(LocalBackend *backend);

/// A signed-up user: the auth id a token names and the profile id rows use.
struct Person {
    QString authId;
    QString userId;
};

/// A small community: the owner Alice and the member Bob on one server with
/// two open channels and one that only the owner can see; Carol belongs to
/// none of it.
struct Community {
    Person alice;
    Person bob;
    Person carol;
    QString server;
    QString channelX;
    QString channelY;
    QString hidden;
};

/// A gateway in this process on the shared database, with a clock the test
/// moves.
class RealtimeFixture {
public:
    explicit RealtimeFixture(gateway::Config config = gateway::Config::defaults());
    ~RealtimeFixture();

    bool start(QString *error);

    /// When set before start(), the gateway reaches the database through this
    /// port (a TcpProxy's) instead of directly.
    quint16 dbPort = 0;

    core::ManualClock clock;
    QUrl url() const { return m_gateway->url(); }
    QString anonKey() const { return m_config.anonKey; }
    QString serviceKey() const { return m_config.serviceKey; }
    gateway::Gateway &gateway() { return *m_gateway; }

    /// A user's access token, valid for `lifetimeSeconds` from the clock's now.
    QString tokenFor(const Person &person, qint64 lifetimeSeconds = 3600) const;
    /// A token signed with the project secret holding exactly `claims`.
    QString sign(const QJsonObject &claims) const;

    /// Runs SQL as the database owner; the first column of the first row.
    QString sql(const QString &statement, const QStringList &params = {});

    Person newPerson(const QString &prefix);
    Community newCommunity();
    /// A message in `channel` by `author`; its id.
    QString insertMessage(const QString &channel, const Person &author, const QString &content);

    /// POST /realtime/v1/api/broadcast with the anonymous key and `bearer`; the status.
    int httpBroadcast(const QString &bearer, const QJsonObject &body);
    /// A plain GET of `pathAndQuery`: status and body.
    std::pair<int, QByteArray> get(const QString &pathAndQuery);

private:
    gateway::Config m_config;
    QTemporaryDir m_storage;
    std::unique_ptr<gateway::Gateway> m_gateway;
    QNetworkAccessManager m_network;
};

} // namespace quenli::testing
