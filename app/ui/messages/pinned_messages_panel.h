#pragma once

#include "core/utc_time.h"
#include "ui/panels/panel_deps.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quenli::ui::messages {

/// The pinned messages of the open channel, or of the conversation with
/// `dmFriendId`, newest first, each with an unpin button. Loads once, just
/// after it is created; follows the pinned holder while it is shown.
class PinnedMessagesPanel final : public QWidget {
    Q_OBJECT
public:
    PinnedMessagesPanel(panels::PanelDeps deps, bool isDm, std::optional<QString> dmFriendId,
        std::function<void()> onClose, QWidget *parent = nullptr);

    void setOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void load();
    void rebuild();
    QWidget *item(
        const QString &id, const QString &senderId, const std::optional<QString> &content, core::UtcTime createdAt);
    QCoro::Task<> unpin(QString messageId);

    panels::PanelDeps m_deps;
    bool m_isDm;
    std::optional<QString> m_dmFriendId;
    std::function<void()> m_onClose;
    QLabel *m_status;
    QScrollArea *m_scroll;
    QVBoxLayout *m_list;
    QLabel *m_error;
    bool m_rebuildQueued = false;
};

} // namespace quenli::ui::messages
