#pragma once

#include "models/user.h"

#include <QHash>
#include <QStringList>

#include <optional>

namespace quenli::providers {

/// User id to user, in insertion order (a replaced entry keeps its place).
class UserMap {
public:
    bool contains(const QString &id) const { return m_users.contains(id); }
    std::optional<models::User> value(const QString &id) const
    {
        const auto found = m_users.constFind(id);
        return found == m_users.cend() ? std::nullopt : std::optional<models::User>(*found);
    }
    void insert(const QString &id, const models::User &user)
    {
        if (!m_users.contains(id))
            m_ids.append(id);
        m_users.insert(id, user);
    }
    const QStringList &ids() const { return m_ids; }
    qsizetype size() const { return m_ids.size(); }
    bool isEmpty() const { return m_ids.isEmpty(); }

private:
    QStringList m_ids;
    QHash<QString, models::User> m_users;
};

} // namespace quenli::providers
