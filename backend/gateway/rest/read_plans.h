#pragma once

#include "gateway/db/pg_result.h"
#include "gateway/rest/schema_cache.h"

#include <QByteArray>
#include <QHash>
#include <QList>

namespace quenli::gateway::rest {

/// Table reads built lately, by their exact request target: the statement
/// and its parameters depend on nothing else but the schema snapshot (the
/// caller's role and rights apply when it runs), so a repeated read skips
/// parsing its query and building its SQL. Emptied whenever the snapshot it
/// was filled from is not the one asked with; at most `capacity` at once.
/// Not shared between threads.
class ReadPlans {
public:
    struct Plan {
        QByteArray sql;
        QList<db::PgParam> params;
    };

    explicit ReadPlans(qsizetype capacity = 1024);

    /// The plan for `target` built from `schema`, or null.
    const Plan *find(const SchemaRef &schema, const QByteArray &target);
    void insert(const SchemaRef &schema, const QByteArray &target, Plan plan);

    qsizetype size() const { return m_plans.size(); }

private:
    void follow(const SchemaRef &schema);

    qsizetype m_capacity;
    SchemaRef m_schema; // held, so that another snapshot at its address is never taken for it
    QHash<QByteArray, Plan> m_plans;
};

} // namespace quenli::gateway::rest
