/*
 * Implements the header list as pairs searched from the front, so each lookup is linear and the
 * spelling given by the caller is kept.
 */
#include "supabase/http.h"

namespace quenli::supabase {
namespace {

bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool HttpHeaders::contains(const QByteArray &name) const
{
    for (const auto &header : m_list) {
        if (sameName(header.first, name))
            return true;
    }
    return false;
}

QByteArray HttpHeaders::value(const QByteArray &name) const
{
    for (const auto &header : m_list) {
        if (sameName(header.first, name))
            return header.second;
    }
    // An absent header and one with an empty value look the same here; contains() tells them
    // apart.
    return {};
}

void HttpHeaders::set(const QByteArray &name, const QByteArray &value)
{
    // Removes every spelling first, so setting "accept" after "Accept" leaves one entry, now at
    // the end.
    m_list.removeIf([&](const auto &header) { return sameName(header.first, name); });
    m_list.append({ name, value });
}

void HttpHeaders::setDefault(const QByteArray &name, const QByteArray &value)
{
    if (!contains(name))
        m_list.append({ name, value });
}

} // namespace quenli::supabase
