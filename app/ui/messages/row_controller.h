#pragma once

#include "ui/messages/row_actions.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::core {
class ErrorZone;
}

namespace quenli::ui::kit {
class Modal;
}

namespace quenli::ui::messages {

class HoverActionsBar;
class MessageEditor;
class MessageListView;
struct MessageRowModel;

/// What a conversation lets its rows do; every callback may be missing.
struct RowActions {
    /// What the signed-in user may do with a row by `authorId`, read when used.
    std::function<RowPermissions(const QString &authorId)> permissions;
    /// The quick reactions, in their stored order.
    std::function<QStringList()> quickReactions;
    /// Adds or removes the signed-in user's emoji; ends when the backend has
    /// answered; a refusal reaches the caller.
    std::function<QCoro::Task<>(QString messageId, QString emoji)> toggleReaction;
    /// Saves an edit on the backend; the row changes when the update comes back.
    std::function<QCoro::Task<>(QString messageId, QString text)> edit;
    /// Deletes on the backend; `removed` then drops the message from the list.
    std::function<QCoro::Task<>(QString messageId)> remove;
    std::function<void(const QString &messageId)> removed;
    /// Makes the message the composer's reply target.
    std::function<void(const QString &messageId)> reply;
    /// Pins or unpins without waiting; a failure goes to the error zone.
    std::function<void(const QString &messageId, bool pin)> setPinned;
    /// Where the failures of work started without waiting end up.
    core::ErrorZone *zone = nullptr;
};

/// Everything a user does to a message from its row: the hover toolbar and
/// the quick-reaction bar (one bar per list, a child of the viewport), the
/// full picker, reaction toggles, the row's menu, editing in place and
/// deleting with a confirmation.
class RowController final : public QObject {
    Q_OBJECT
public:
    /// The long press that opens a row's menu.
    static constexpr int kLongPressMs = 500;

    RowController(MessageListView &view, config::ThemeManager &theme, RowActions actions);

    HoverActionsBar *bar() const { return m_bar; }
    bool quickBarShown() const { return m_quickBar; }
    /// The pointer is over this row (empty: over none).
    void setHovered(const QString &messageId);
    /// Places the bar again after a scroll or a new layout.
    void reposition();
    /// Permissions, the signed-in user or the quick reactions changed.
    void refresh();

    void toggleReaction(const QString &messageId, const QString &emoji);
    /// Opens the row's menu at the global position `at`; nothing when no entry applies.
    void openMenu(const QString &messageId, QPoint at);
    /// The entries the row's menu would show now.
    QList<RowMenuEntry> menuEntries(const QString &messageId) const;
    void openFullPicker(const QString &messageId);

    void startEditing(const QString &messageId);
    void stopEditing(const QString &messageId);
    bool isEditing(const QString &messageId) const { return m_editing.contains(messageId); }
    MessageEditor *editor(const QString &messageId) const;
    void startDelete(const QString &messageId);

private:
    std::shared_ptr<const MessageRowModel> rowFor(const QString &messageId) const;
    RowPermissions permissionsFor(const MessageRowModel &row) const;
    QStringList quickReactions() const;
    bool shown(const QString &messageId) const;
    void onTriggered(const HoverButton &button);
    void showBarFor(const QString &messageId);
    QWidget *createEditor(QWidget *parent, const QString &messageId);
    void runMenuEntry(const QString &messageId, const RowMenuEntry &entry);
    QWidget *quickReactionRow(const QString &messageId, const std::function<void()> &close);
    void tellUser(const QString &text);

    [[nodiscard]] QCoro::Task<> runToggle(QString messageId, QString emoji);
    [[nodiscard]] QCoro::Task<> runMenu(QString messageId, QPoint at);
    [[nodiscard]] QCoro::Task<> saveEdit(QString messageId);
    [[nodiscard]] QCoro::Task<> deleteMessage(QString messageId);

    MessageListView &m_view;
    config::ThemeManager &m_theme;
    RowActions m_actions;
    HoverActionsBar *m_bar;
    QString m_hovered;
    bool m_quickBar = false;
    QSet<QString> m_editing;
    /// Saves on their way, so a second Enter sends nothing more.
    QSet<QString> m_saving;
};

} // namespace quenli::ui::messages
