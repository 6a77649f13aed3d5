/*
 * Gives each pair of statement text and parameter types a server-side name, and tells the caller
 * whether that name still has to be prepared. Names dropped by eviction or retire() wait in
 * m_closing until takeClosing() hands them over; those dropped by failed() do not.
 */
#include "gateway/db/prepared_statements.h"

#include <algorithm>
#include <utility>

namespace quenli::gateway::db {

namespace {

QByteArray keyOf(const QByteArray &sql, const QList<unsigned int> &types)
{
    // Types 23 and 25 with "select $1, $2" give "23,25,;select $1, $2". The type list holds no
    // semicolon, so the first one ends it and different pairs cannot share a key.
    QByteArray key;
    for (const unsigned int type : types)
        key += QByteArray::number(type) + ',';
    return key + ';' + sql;
}

} // namespace

// At least 1, since eviction in use() needs an entry to remove.
PreparedStatements::PreparedStatements(qsizetype capacity)
    : m_capacity(std::max<qsizetype>(capacity, 1))
{
}

PreparedStatements::Use PreparedStatements::use(const QByteArray &sql, const QList<unsigned int> &types)
{
    const QByteArray key = keyOf(sql, types);
    const auto found = m_entries.find(key);
    if (found != m_entries.end()) {
        found->lastUse = ++m_uses;
        return { found->name, false };
    }
    if (m_entries.size() >= m_capacity) {
        // Linear, but only a miss on a full table pays for it.
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        }
        m_closing.append(oldest->name);
        m_entries.erase(oldest);
    }
    // Never reused, so a name cannot meet a statement of the same name that
    // a failed round left on the server.
    Entry entry { "q" + QByteArray::number(++m_named), ++m_uses };
    m_entries.insert(key, entry);
    return { entry.name, true };
}

void PreparedStatements::forget(const QByteArray &name, bool close)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->name == name) {
            m_entries.erase(it);
            if (close)
                m_closing.append(name);
            return;
        }
    }
}

void PreparedStatements::failed(const QByteArray &name)
{
    forget(name, false);
}

void PreparedStatements::retire(const QByteArray &name)
{
    forget(name, true);
}

QList<QByteArray> PreparedStatements::takeClosing()
{
    return std::exchange(m_closing, {});
}

void PreparedStatements::clear()
{
    m_entries.clear();
    m_closing.clear();
}

} // namespace quenli::gateway::db
