#pragma once

#include <QString>
#include <QTemporaryDir>

namespace quenli::testing {

/// A throwaway PostgreSQL cluster for this test process: initdb into a
/// temporary folder (as the postgres user when run as root), loopback on a
/// free port, fsync off. Stopped and removed in the destructor.
class PgCluster {
public:
    PgCluster();
    ~PgCluster();
    PgCluster(const PgCluster &) = delete;
    PgCluster &operator=(const PgCluster &) = delete;

    bool isRunning() const { return m_running; }
    QString errorString() const { return m_error; }
    QString dbUrl() const;

    /// Runs an SQL script (several statements) as the superuser.
    bool apply(const QString &sql, QString *error = nullptr) const;
    bool applyFile(const QString &path, QString *error = nullptr) const;

private:
    bool run(const QString &program, const QStringList &arguments);

    QTemporaryDir m_dir;
    quint16 m_port = 0;
    bool m_running = false;
    QString m_error;
};

} // namespace quenli::testing
