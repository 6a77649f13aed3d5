#pragma once

#include <QString>

namespace quenli::testing {

// Tests build many strings from UTF-16 literals, which QString takes only
// explicitly under the project's strict definitions.
inline QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

} // namespace quenli::testing
