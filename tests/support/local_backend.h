#pragma once

#include <QHash>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace quenli::testing {

/// A throwaway backend for one test process: `scripts/backend start` into a
/// fresh folder, stopped and removed again in the destructor.
class LocalBackend {
public:
    struct Options {
        bool demo = false;
        bool dbOnly = false;
        // As scripts/run starts it: every confirmed commit survives a crash.
        // Tests otherwise take the fast settings, which may lose the last ones.
        bool durable = false;
    };

    LocalBackend();
    explicit LocalBackend(Options options);
    ~LocalBackend();
    LocalBackend(const LocalBackend &) = delete;
    LocalBackend &operator=(const LocalBackend &) = delete;

    bool isRunning() const;
    QString errorString() const;

    /// The gateway's base address; empty with dbOnly.
    QUrl url() const;
    QString anonKey() const;
    QString serviceKey() const;
    /// postgresql://USER@HOST:PORT/DB of the cluster, reachable as superuser.
    QString dbUrl() const;
    quint16 dbPort() const;
    /// dbUrl() with another port, to reach the database through a TcpProxy.
    QString dbUrlOnPort(quint16 port) const;
    QString dir() const;

    /// Kills the gateway and starts it again on the same port.
    bool restartGateway();
    /// Kills the database as a crash would and starts it again on its port.
    bool crashDatabase();

private:
    bool runScript(const QStringList &arguments, QString *output);

    Options m_options;
    std::unique_ptr<QTemporaryDir> m_parent;
    QString m_dir;
    QHash<QString, QString> m_values;
    QString m_error;
    bool m_running = false;
};

} // namespace quenli::testing
