#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <functional>

namespace quenli::ui::kit {

/// The role under which every snapshot list answers a row's id.
inline constexpr int kIdRole = Qt::UserRole + 1;

/// A list model over immutable rows, each with a unique `QString id` and
/// `operator==`. `setRows` turns a new snapshot into the removals, moves,
/// insertions and `dataChanged` that lead from the shown rows to it, so views
/// keep their scroll position, selection and hover; only `reset` (a new
/// source, such as another channel) resets the model. Delegates read rows
/// through `row()`; `roleData` answers display and accessibility roles.
template <class Row> class SnapshotListModel : public QAbstractListModel {
public:
    using RoleData = std::function<QVariant(const Row &, int role)>;

    explicit SnapshotListModel(RoleData roleData = {}, QObject *parent = nullptr)
        : QAbstractListModel(parent)
        , m_roleData(std::move(roleData))
    {
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const Row &row = m_rows.at(index.row());
        if (role == kIdRole)
            return row.id;
        return m_roleData ? m_roleData(row, role) : QVariant();
    }

    QHash<int, QByteArray> roleNames() const override
    {
        QHash<int, QByteArray> names = QAbstractListModel::roleNames();
        names.insert(kIdRole, "id");
        return names;
    }

    const QList<Row> &rows() const { return m_rows; }
    const Row &row(int at) const { return m_rows.at(at); }
    /// The row's position, or -1.
    int indexOf(const QString &id) const
    {
        for (int i = 0; i < m_rows.size(); ++i) {
            if (m_rows.at(i).id == id)
                return i;
        }
        return -1;
    }

    /// Shows `next` (a later row with an id already seen is left out).
    void setRows(QList<Row> next)
    {
        dropRepeatedIds(next);
        removeMissing(next);
        arrangeLike(next);
        applyChanges(next);
    }

    /// Shows `rows` of another source: one reset, no diff.
    void reset(QList<Row> rows)
    {
        dropRepeatedIds(rows);
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }

private:
    static void dropRepeatedIds(QList<Row> &rows)
    {
        QSet<QString> seen;
        rows.removeIf([&seen](const Row &row) {
            if (seen.contains(row.id))
                return true;
            seen.insert(row.id);
            return false;
        });
    }

    void removeMissing(const QList<Row> &next)
    {
        QSet<QString> kept;
        for (const Row &row : next)
            kept.insert(row.id);
        // From the end, a run at a time, so the positions before stay valid.
        for (int last = int(m_rows.size()) - 1; last >= 0; --last) {
            if (kept.contains(m_rows.at(last).id))
                continue;
            int first = last;
            while (first > 0 && !kept.contains(m_rows.at(first - 1).id))
                --first;
            beginRemoveRows({}, first, last);
            m_rows.remove(first, last - first + 1);
            endRemoveRows();
            last = first;
        }
    }

    // Every shown row is in `next` now: move each to its place and insert
    // the new ones, a run at a time. Contents are still the old ones.
    void arrangeLike(const QList<Row> &next)
    {
        QSet<QString> shown;
        for (const Row &row : std::as_const(m_rows))
            shown.insert(row.id);
        QHash<QString, int> target;
        for (int i = 0; i < next.size(); ++i)
            target.insert(next.at(i).id, i);
        for (int i = 0; i < next.size(); ++i) {
            const QString &id = next.at(i).id;
            if (i < m_rows.size() && m_rows.at(i).id == id)
                continue;
            if (shown.contains(id) && m_rows.at(i + 1).id == id) {
                // The row here is the one that moved (down): one move, not one per row it passed.
                const int to = std::min(target.value(m_rows.at(i).id), int(m_rows.size()) - 1) + 1;
                beginMoveRows({}, i, i, {}, to);
                m_rows.move(i, to - 1);
                endMoveRows();
                continue;
            }
            if (shown.contains(id)) {
                int from = i + 1;
                while (m_rows.at(from).id != id)
                    ++from;
                beginMoveRows({}, from, from, {}, i);
                m_rows.move(from, i);
                endMoveRows();
                continue;
            }
            int end = i + 1;
            while (end < next.size() && !shown.contains(next.at(end).id))
                ++end;
            beginInsertRows({}, i, end - 1);
            for (int at = i; at < end; ++at)
                m_rows.insert(at, next.at(at));
            endInsertRows();
            i = end - 1;
        }
    }

    void applyChanges(const QList<Row> &next)
    {
        for (int first = 0; first < next.size(); ++first) {
            if (m_rows.at(first) == next.at(first))
                continue;
            int last = first;
            m_rows[first] = next.at(first);
            while (last + 1 < next.size() && !(m_rows.at(last + 1) == next.at(last + 1))) {
                ++last;
                m_rows[last] = next.at(last);
            }
            emit dataChanged(index(first), index(last));
            first = last;
        }
    }

    QList<Row> m_rows;
    RoleData m_roleData;
};

} // namespace quenli::ui::kit
