#pragma once

#include "core/clock.h"
#include "providers/notification_banner_notifier.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class OverlayLayer;
}

namespace quenli::ui::banners {

class NotificationBanner;

/// Shows the banner queue's current banner as a floating card of the page's
/// overlay layer:
/// a new banner id gets a new card, a count update keeps the card. While
/// suspended (a call rings) no card is shown; showing again starts afresh.
class BannerLayer final : public QObject {
    Q_OBJECT
public:
    using OnTap = std::function<void(const providers::NotificationBannerData &)>;

    BannerLayer(kit::OverlayLayer &overlays, providers::NotificationBannerNotifier &queue, config::ThemeManager &theme,
        core::Timings timings, OnTap onTap);
    ~BannerLayer() override;

    void setSuspended(bool suspended);
    NotificationBanner *card() const { return m_card; }

private:
    void present(const providers::BannerSnapshot &banner);

    QPointer<kit::OverlayLayer> m_overlays;
    providers::NotificationBannerNotifier &m_queue;
    config::ThemeManager &m_theme;
    core::Timings m_timings;
    OnTap m_onTap;
    QPointer<NotificationBanner> m_card;
    bool m_suspended = false;
};

} // namespace quenli::ui::banners
