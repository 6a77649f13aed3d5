#pragma once

#include "core/errors.h"

#include <QJsonArray>

namespace quenli::services {

/// A returning write that changed nothing was kept from its row by the row
/// rules (or the row is gone): fail it the way the backend words a refusal,
/// instead of letting the caller report a change that never happened.
inline void requireChanged(const QJsonArray &rows)
{
    if (rows.isEmpty())
        throw core::PostgrestError(QStringLiteral("permission denied (row-level security)"), QStringLiteral("42501"),
            QStringLiteral("no row was changed"), {}, 403);
}

} // namespace quenli::services
