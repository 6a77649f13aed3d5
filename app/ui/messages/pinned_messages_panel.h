#pragma once

#include "core/utc_time.h"
#include "models/user.h"
#include "ui/kit/snapshot_list_model.h"

#include <QCoroTask>
#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class AsyncAction;
class ScrollColumn;
class TextLabel;
} // namespace quenli::ui::kit

namespace quenli::ui::messages {

/// A pinned message as the panel needs it, from a channel or a conversation.
struct PinnedEntry {
    QString id;
    QString senderId;
    std::optional<QString> content;
    core::UtcTime createdAt;
};

struct PinnedPanelInputs {
    bool loading = false;
    /// Newest first, as the holder keeps them.
    QList<PinnedEntry> pinned;
    QHash<QString, models::User> senders;
    bool signedIn = false;
    core::UtcTime now;
};

struct PinnedRow {
    QString id;
    QString sender;
    QString time;
    QString content;
    bool canUnpin = false;
    bool operator==(const PinnedRow &) const = default;
};

struct PinnedPanelModel {
    bool loading = false;
    QList<PinnedRow> rows;
    /// "Loading..." or "No pinned messages" in place of the list; empty while it shows.
    QString status() const;
    bool operator==(const PinnedPanelModel &) const = default;
};

PinnedPanelModel pinnedPanelFor(const PinnedPanelInputs &inputs);

/// The panel's box on a page: 90 % of it each way, centred, when wide; the
/// whole page when narrow.
QRect pinnedPanelBox(QSize page, bool wide);

struct PinnedPanelActions {
    std::function<QCoro::Task<>(QString messageId)> unpin;
    std::function<void()> close;
};

/// The pinned messages of the open channel or conversation, newest first,
/// each with an unpin button; a failed unpin shows a line above the list.
class PinnedMessagesPanel final : public QWidget {
    Q_OBJECT
public:
    PinnedMessagesPanel(config::ThemeManager &theme, PinnedPanelActions actions, QWidget *parent = nullptr);

    void setModel(const PinnedPanelModel &model);
    void setOnClose(std::function<void()> onClose) { m_actions.close = std::move(onClose); }
    void unpin(const QString &messageId);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makeRow(int row);
    void updateRow(QWidget *widget, int row);

    config::ThemeManager &m_theme;
    PinnedPanelActions m_actions;
    kit::SnapshotListModel<PinnedRow> *m_rows;
    kit::TextLabel *m_status;
    kit::TextLabel *m_error;
    kit::ScrollColumn *m_list;
    kit::AsyncAction *m_unpin;
};

} // namespace quenli::ui::messages
