/*
 * Turns UTF-8 literals into QString values, singly or as an ordered list, to keep expected values
 * in tests short.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>

namespace quenli::testing {

inline QString s(const char *text)
{
    return QString::fromUtf8(text);
}

inline QStringList keys(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(s(text));
    return list;
}

} // namespace quenli::testing
