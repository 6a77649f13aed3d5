#pragma once

#include "core/clock.h"
#include "models/friendship.h"
#include "ui/panels/panel_deps.h"

#include <QWidget>

#include <functional>

class QLabel;
class QTimer;
class QVariantAnimation;

namespace quenli::providers {
class CallService;
}

namespace quenli::ui::voice {

/// The card of a ringing incoming call, across the top of the page. Join
/// accepts the call and then runs `onJoined`; Dismiss, or no answer within
/// the time-out, declines it. It slides in from the top.
class IncomingCallOverlay final : public QWidget {
    Q_OBJECT
public:
    IncomingCallOverlay(panels::PanelDeps deps, providers::CallService &calls, models::Friendship friendship,
        std::function<void()> onJoined, const core::Timings &timings, QWidget *parent = nullptr);

    const models::Friendship &friendship() const { return m_friendship; }
    void join();
    void dismiss();

    static constexpr int kHeight = 72;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString callerId() const;
    void showCaller();

    panels::PanelDeps m_deps;
    providers::CallService &m_calls;
    models::Friendship m_friendship;
    std::function<void()> m_onJoined;
    QLabel *m_title;
    QTimer *m_timeout;
    QVariantAnimation *m_slide;
    bool m_answered = false;
};

} // namespace quenli::ui::voice
