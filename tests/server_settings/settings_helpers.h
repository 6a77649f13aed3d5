/*
 * Lets the tests look up widgets by object name and build roles and permission bits in one call.
 */
#pragma once

#include "models/permission.h"
#include "models/role.h"

#include <QString>
#include <QWidget>

namespace quenli::testing {

// Searches nested children too; null when none of type W has the name.
template <class W = QWidget> W *named(QWidget *in, const QString &name)
{
    return in->findChild<W *>(name);
}

/// A role named by its id.
inline models::Role role(const QString &id, bool isDefault = false, qint64 mask = models::Permissions::newRole)
{
    models::Role r;
    r.id = id;
    r.name = id;
    r.isDefault = isDefault;
    r.permissions = mask;
    return r;
}

constexpr qint64 bit(models::Permission p)
{
    return models::Permissions::grant(0, p);
}

} // namespace quenli::testing
