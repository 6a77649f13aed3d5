/*
 * Presents the message list to assistive tools as a list whose children are the model's rows. Qt
 * passes an object to the factory, and a list view gets a ListAccessible, which makes a
 * RowAccessible when a row is asked for, registers it and remembers its id. A row object stores no
 * text or geometry but reads both through its persistent index at each call. The list deletes the
 * row objects itself, as no QObject stands behind them.
 */
#include "ui/messages/message_list_accessible.h"

#include "ui/messages/message_list_model.h"
#include "ui/messages/message_list_view.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>

namespace quenli::ui::messages {

namespace {

class RowAccessible final : public QAccessibleInterface {
public:
    RowAccessible(MessageListView *view, const QPersistentModelIndex &index)
        : m_view(view)
        , m_index(index)
    {
    }

    // Turns false when the view is destroyed or the row leaves the model, though a client may
    // still hold this object. The text, rect and state queries test it before they touch the view
    // or the index.
    bool isValid() const override { return m_view && m_index.isValid(); }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name || !isValid())
            return {};
        return m_index.data(Qt::AccessibleTextRole).toString();
    }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_view->visualRect(m_index);
        return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    int row() const { return m_index.isValid() ? m_index.row() : -1; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        // A row scrolled out of the viewport is still a child, only marked invisible. The validity
        // test comes first because the rest dereferences the view.
        if (!isValid() || !m_view->viewport()->rect().intersects(m_view->visualRect(m_index)))
            state.invisible = true;
        state.readOnly = true;
        return state;
    }

private:
    QPointer<MessageListView> m_view;
    QPersistentModelIndex m_index;
};

class ListAccessible final : public QAccessibleWidget {
public:
    explicit ListAccessible(MessageListView *view)
        : QAccessibleWidget(view, QAccessible::List)
    {
    }

    ~ListAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override
    {
        const QAbstractItemModel *model = view()->model();
        return model ? model->rowCount() : 0;
    }

    // Gives the same object for a message while its persistent index agrees with the row asked
    // for: a message pushed from row 4 to row 7 is found again by child(7). After a model reset
    // the old index is invalid and row() gives -1, so the object is deleted and made anew.
    QAccessibleInterface *child(int row) const override
    {
        const QAbstractItemModel *model = view()->model();
        if (!model || row < 0 || row >= model->rowCount())
            return nullptr;
        const QModelIndex index = model->index(row, 0);
        const QString key = index.data(MessageListModel::IdRole).toString();
        if (const auto found = m_rows.constFind(key); found != m_rows.cend()) {
            auto *known = static_cast<RowAccessible *>(QAccessible::accessibleInterface(found.value()));
            if (known && known->row() == row)
                return known;
            QAccessible::deleteAccessibleInterface(found.value());
        }
        auto *created = new RowAccessible(view(), QPersistentModelIndex(index));
        m_rows.insert(key, QAccessible::registerAccessibleInterface(created));
        return created;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Matches the pointer against the registered rows first, so the cast is made only on an
        // object that child() created.
        for (const QAccessible::Id id : std::as_const(m_rows)) {
            if (QAccessible::accessibleInterface(id) == child)
                return static_cast<const RowAccessible *>(child)->row();
        }
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(local);
        return index.isValid() ? child(index.row()) : nullptr;
    }

private:
    MessageListView *view() const { return static_cast<MessageListView *>(widget()); }

    // Keyed by message id; each row holds a persistent index, so an entry
    // follows its message across inserts above it.
    mutable QHash<QString, QAccessible::Id> m_rows;
};

} // namespace

QAccessibleInterface *messageListAccessibleFactory(const QString &, QObject *object)
{
    if (auto *view = qobject_cast<MessageListView *>(object))
        return new ListAccessible(view);
    return nullptr;
}

void installMessageListAccessibility()
{
    // The initializer of a local static runs once, so later calls do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(&messageListAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace quenli::ui::messages
