#pragma once

#include "core/utc_time.h"
#include "models/user.h"
#include "ui/kit/snapshot_list_model.h"
#include "utils/markup.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::core {
class ErrorZone;
}

namespace quenli::ui::kit {
class ScrollColumn;
class Spinner;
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
    /// The cached users by username, for mentions in the texts.
    QHash<QString, models::User> usersByUsername;
    bool signedIn = false;
    core::UtcTime now;
};

struct PinnedRow {
    QString id;
    QString sender;
    QString time;
    QString content;
    /// The content as markup at the panel's text size.
    QList<utils::MarkupPiece> pieces;
    bool canUnpin = false;
    bool operator==(const PinnedRow &) const = default;
};

struct PinnedPanelModel {
    bool loading = false;
    QList<PinnedRow> rows;
    /// "No pinned messages" in place of the list; empty while the list or the
    /// loading ring shows.
    QString status() const;
    bool operator==(const PinnedPanelModel &) const = default;
};

PinnedPanelModel pinnedPanelFor(const PinnedPanelInputs &inputs);

/// The panel's box on a page: 90 % of it each way, centred, when wide; the
/// whole page when narrow.
QRect pinnedPanelBox(QSize page, bool wide);

/// The text size of the panel's messages.
inline constexpr double kPinnedTextSize = 13;

struct PinnedPanelActions {
    /// Unpins on the backend, then takes the message off the list and its row's mark.
    std::function<QCoro::Task<>(QString messageId)> unpin;
    std::function<void()> close;
    /// A click on a mention, as in the rows: the mentioned user's profile.
    std::function<void(QWidget *context, const QString &userId)> showProfile;
    /// Where the unpins run.
    core::ErrorZone *zone = nullptr;
};

/// The pinned messages of the open channel or conversation, newest first,
/// each with an unpin button; a failed unpin keeps the item and tells why
/// in a snack bar.
class PinnedMessagesPanel final : public QWidget {
    Q_OBJECT
public:
    PinnedMessagesPanel(config::ThemeManager &theme, PinnedPanelActions actions, QWidget *parent = nullptr);

    void setModel(const PinnedPanelModel &model);
    void setOnClose(std::function<void()> onClose) { m_actions.close = std::move(onClose); }
    void unpin(const QString &messageId);
    bool isUnpinning(const QString &messageId) const { return m_unpinning.contains(messageId); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makeRow(int row);
    void updateRow(QWidget *widget, int row);
    [[nodiscard]] QCoro::Task<> runUnpin(QString messageId);

    config::ThemeManager &m_theme;
    PinnedPanelActions m_actions;
    kit::SnapshotListModel<PinnedRow> *m_rows;
    kit::TextLabel *m_status;
    kit::Spinner *m_loading;
    kit::ScrollColumn *m_list;
    QSet<QString> m_unpinning;
};

} // namespace quenli::ui::messages
