#include "gateway/rest/read_plans.h"

#include <algorithm>

namespace quenli::gateway::rest {

ReadPlans::ReadPlans(qsizetype capacity)
    : m_capacity(std::max<qsizetype>(capacity, 1))
{
}

void ReadPlans::follow(const SchemaRef &schema)
{
    if (m_schema == schema)
        return;
    m_plans.clear();
    m_schema = schema;
}

const ReadPlans::Plan *ReadPlans::find(const SchemaRef &schema, const QByteArray &target)
{
    follow(schema);
    const auto found = m_plans.constFind(target);
    return found == m_plans.constEnd() ? nullptr : &*found;
}

void ReadPlans::insert(const SchemaRef &schema, const QByteArray &target, Plan plan)
{
    follow(schema);
    // Full: start again rather than track an order, as targets repeat or not at all.
    if (m_plans.size() >= m_capacity && !m_plans.contains(target))
        m_plans.clear();
    m_plans.insert(target, std::move(plan));
}

} // namespace quenli::gateway::rest
