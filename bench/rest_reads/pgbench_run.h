#pragma once

#include <QString>
#include <QStringList>

/// Runs pgbench with one custom script against a database and reads its rate.
class PgbenchRun {
public:
    struct Result {
        bool ok = false;
        double tps = 0;
        qint64 failed = 0;
        QString output; // when it failed
    };

    /// `script` holds pgbench statements; `variables` are "name=value" items
    /// the script reads as :name (bound as parameters: prepared once per
    /// connection when `prepared`, else parsed and planned each time).
    PgbenchRun(QString dbUrl, QString script, QStringList variables = {}, bool prepared = true);

    Result run(int clients, int seconds) const;

private:
    QString m_dbUrl;
    QString m_script;
    QStringList m_variables;
    bool m_prepared;
};
