#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace quenli::services {

/// The position of `id` in a display-order list (channels, categories,
/// roles, servers); the list's length when absent, so unlisted ids come last.
inline int orderIndex(const QStringList &order, const QString &id)
{
    const qsizetype at = order.indexOf(id);
    return static_cast<int>(at < 0 ? order.size() : at);
}

/// Sorted by position in `order`; items of equal position keep their order.
template <class T> QList<T> sortedByOrder(QList<T> items, const QStringList &order)
{
    std::stable_sort(items.begin(), items.end(),
        [&order](const T &a, const T &b) { return orderIndex(order, a.id) < orderIndex(order, b.id); });
    return items;
}

} // namespace quenli::services
