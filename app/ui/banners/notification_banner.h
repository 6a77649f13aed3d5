#pragma once

#include "core/clock.h"
#include "providers/notification_banner_notifier.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QVariantAnimation;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class Avatar;
}

namespace quenli::ui::banners {

class CloseGlyph;

/// The card of one banner, 380 pixels wide at the top centre of its parent.
/// It slides in, stays for the visible time and slides out; a click opens the
/// announced conversation first (onTap), the close icon or an upward fling
/// only dismiss. After the slide out, `onDismissed` tells the queue.
class NotificationBanner final : public QWidget {
    Q_OBJECT
public:
    NotificationBanner(providers::NotificationBannerData data, std::function<void()> onTap,
        std::function<void()> onDismissed, config::ThemeManager &theme, const core::Timings &timings, QWidget *parent);
    ~NotificationBanner() override;

    const providers::NotificationBannerData &data() const { return m_data; }
    /// A count update of the same banner: new texts, the same card and timer.
    void setData(providers::NotificationBannerData data);
    /// Slides out, then reports the dismissal. Idempotent.
    void dismiss();
    bool isLeaving() const { return m_leaving; }

    static constexpr int kWidth = 380;
    static constexpr int kTopOffset = 32;
    /// Upward speed (pixels per second) beyond which a drag dismisses.
    static constexpr double kFlingSpeed = 100.0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTheme();
    void place(double shown);
    void recordDrag(QPointF position);

    providers::NotificationBannerData m_data;
    std::function<void()> m_onTap;
    std::function<void()> m_onDismissed;
    config::ThemeManager &m_theme;
    QLabel *m_title;
    QLabel *m_content;
    kit::Avatar *m_avatar;
    CloseGlyph *m_close;
    QVariantAnimation *m_slide;
    QTimer *m_visible;
    bool m_leaving = false;
    // The drag of the press in progress: recent positions with their times.
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressAt;
    QElapsedTimer m_clock;
    QList<QPair<qint64, double>> m_samples;
};

} // namespace quenli::ui::banners
