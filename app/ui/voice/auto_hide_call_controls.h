#pragma once

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>

class QGraphicsOpacityEffect;

namespace quenli::ui::voice {

class CallControlBar;

struct AutoHideTimings {
    /// Without mouse activity for this long, the controls fade out.
    std::chrono::milliseconds hideAfter { 3'000 };
    std::chrono::milliseconds fade { 250 };
};

/// Lays a call's controls across the bottom of its content and fades them
/// out when the mouse has been idle for a while or has left, sliding them
/// back in at the next movement, press or entry. They stay while the
/// pointer rests on them. While hidden only their buttons take the pointer,
/// so a click on a faded button both brings the controls back and acts;
/// everywhere else the content under them gets its events. Under an open
/// modal they change at once instead of fading.
class AutoHideCallControls final : public QWidget {
    Q_OBJECT
public:
    /// Takes both widgets.
    AutoHideCallControls(QWidget *content, CallControlBar *bar, AutoHideTimings timings, QWidget *parent = nullptr);

    /// 0 hidden, 1 shown.
    double shown() const { return m_shown; }
    CallControlBar *bar() const { return m_bar; }
    QWidget *content() const { return m_content; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void follow(QObject *object);
    void onMouseActivity();
    void showControls();
    void hideControls();
    void scheduleHide();
    void animateTo(double target);
    void apply(double value);
    void hideWhenIdle();
    bool coveredByModal();

    QWidget *m_content;
    CallControlBar *m_bar;
    QGraphicsOpacityEffect *m_opacity;
    AutoHideTimings m_timings;
    QTimer m_hideTimer;
    QVariantAnimation m_animation;
    double m_shown = 1;
    double m_target = 1;
    bool m_masked = false;
};

} // namespace quenli::ui::voice
