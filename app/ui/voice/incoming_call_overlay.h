#pragma once

#include "core/clock.h"
#include "models/user.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QTimer;
class QVariantAnimation;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class Avatar;
class AvatarPictures;
class TextLabel;
} // namespace quenli::ui::kit

namespace quenli::ui::voice {

/// Who calls, as the card shows it.
struct IncomingCallModel {
    QString callerName;
    std::optional<QString> avatarPath;
    bool operator==(const IncomingCallModel &) const = default;
};

/// The caller as cached; "Unknown" until the caller is (or without a caller at all).
IncomingCallModel incomingCallFor(const std::optional<models::User> &caller);

struct IncomingCallActions {
    std::function<void()> join;
    std::function<void()> dismiss;
};

/// The card of a ringing incoming call, sliding in at the top centre of the
/// page: the caller, "Incoming Call", Dismiss and Join. Left unanswered it
/// declines the call after the time-out. Either answer is given once.
class IncomingCallOverlay final : public QWidget {
    Q_OBJECT
public:
    IncomingCallOverlay(config::ThemeManager &theme, kit::AvatarPictures *pictures, QString callId,
        IncomingCallActions actions, const core::Timings &timings, QWidget *parent = nullptr);

    const QString &callId() const { return m_callId; }
    void setModel(const IncomingCallModel &model);
    const IncomingCallModel &model() const { return m_model; }
    void join();
    void dismiss();
    bool isAnswered() const { return m_answered; }

    static constexpr int kCardWidth = 380;
    static constexpr int kCardHeight = 64;
    /// The card within its margins: 16 at the sides, 32 above, 8 below.
    static constexpr int kWidth = 16 + kCardWidth + 16;
    static constexpr int kHeight = 32 + kCardHeight + 8;

private:
    config::ThemeManager &m_theme;
    QString m_callId;
    IncomingCallActions m_actions;
    IncomingCallModel m_model;
    QWidget *m_card;
    kit::Avatar *m_avatar;
    kit::TextLabel *m_name;
    QTimer *m_timeout;
    QVariantAnimation *m_slide;
    bool m_answered = false;
};

} // namespace quenli::ui::voice
