#pragma once

#include "core/clock.h"
#include "models/friendship.h"
#include "models/user.h"

#include <QWidget>

#include <functional>
#include <optional>

class QTimer;
class QVariantAnimation;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class Avatar;
class TextLabel;
} // namespace quenli::ui::kit

namespace quenli::ui::voice {

/// Who calls, as the card shows it.
struct IncomingCallModel {
    QString callerName;
    bool operator==(const IncomingCallModel &) const = default;
};

/// The caller is the friendship's recorded caller, else the friend of `ownId`.
QString callerIdOf(const models::Friendship &call, const std::optional<QString> &ownId);
IncomingCallModel incomingCallFor(const std::optional<models::User> &caller);

struct IncomingCallActions {
    std::function<void()> join;
    std::function<void()> dismiss;
};

/// The card of a ringing incoming call, across the top of the page. Join
/// accepts the call; Dismiss, or no answer within the time-out, declines
/// it; either only once. It slides in from the top.
class IncomingCallOverlay final : public QWidget {
    Q_OBJECT
public:
    IncomingCallOverlay(config::ThemeManager &theme, QString callId, IncomingCallActions actions,
        const core::Timings &timings, QWidget *parent = nullptr);

    const QString &callId() const { return m_callId; }
    void setModel(const IncomingCallModel &model);
    void join();
    void dismiss();

    static constexpr int kHeight = 72;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    QString m_callId;
    IncomingCallActions m_actions;
    kit::Avatar *m_avatar;
    kit::TextLabel *m_title;
    QTimer *m_timeout;
    QVariantAnimation *m_slide;
    bool m_answered = false;
};

} // namespace quenli::ui::voice
