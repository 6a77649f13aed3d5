#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

namespace quenli::gateway::db {

/// The statements one connection has prepared, by text and parameter types,
/// so that a statement sent again is neither parsed nor planned again.
/// Bounded: past the limit the least recently used one is closed. Knows
/// nothing of the connection; its owner sends what it is told to.
class PreparedStatements {
public:
    explicit PreparedStatements(qsizetype capacity = 256);

    struct Use {
        QByteArray name;
        bool fresh = false; // to be prepared before it runs
    };
    /// The statement's name, prepared or to be prepared now.
    Use use(const QByteArray &sql, const QList<unsigned int> &types);

    /// A fresh statement whose preparation did not succeed: not on the server.
    void failed(const QByteArray &name);
    /// A prepared statement that must not be used again (its plan no longer
    /// fits), to be closed.
    void retire(const QByteArray &name);

    /// The names to close on the server before anything else is sent; taken.
    QList<QByteArray> takeClosing();

    /// The connection was opened again: nothing is prepared.
    void clear();

    qsizetype size() const { return m_entries.size(); }

private:
    struct Entry {
        QByteArray name;
        quint64 lastUse = 0;
    };
    void forget(const QByteArray &name, bool close);

    qsizetype m_capacity;
    QHash<QByteArray, Entry> m_entries; // by key: types, then the text
    QList<QByteArray> m_closing;
    quint64 m_uses = 0;
    quint64 m_named = 0;
};

} // namespace quenli::gateway::db
