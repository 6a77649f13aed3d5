#pragma once

#include "providers/permission_resolution.h"

#include <QJsonObject>
#include <QList>

namespace quenli::providers {

/// Override rows of one channel keyed by role id (a later row of the same
/// role replaces an earlier one). Throws JsonTypeError when a mask is not an
/// integer; a missing mask counts as 0.
RoleOverrides overridesFromRows(const QList<QJsonObject> &rows);

} // namespace quenli::providers
