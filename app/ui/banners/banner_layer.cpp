/*
 * Keeps at most one floating card in step with the banner queue. Queue changes and setSuspended()
 * both go through present(), which removes, updates or replaces the card. A finished card in turn
 * asks the queue to dismiss its banner.
 */
#include "ui/banners/banner_layer.h"

#include "state/verbs.h"
#include "ui/banners/notification_banner.h"
#include "ui/kit/overlay_layer.h"

namespace quenli::ui::banners {

BannerLayer::BannerLayer(kit::OverlayLayer &overlays, providers::NotificationBannerNotifier &queue,
    config::ThemeManager &theme, core::Timings timings, OnTap onTap)
    : QObject(overlays.page())
    , m_overlays(&overlays)
    , m_queue(queue)
    , m_theme(theme)
    , m_timings(timings)
    , m_onTap(std::move(onTap))
{
    state::watch(this, m_queue, [this](const providers::BannerSnapshot &banner) { present(banner); });
}

BannerLayer::~BannerLayer()
{
    // The card is a child of the page, not of this object, so it is deleted here. If the page has
    // already deleted it, the QPointer is null and the delete does nothing.
    delete m_card;
}

void BannerLayer::setSuspended(bool suspended)
{
    if (m_suspended == suspended)
        return;
    m_suspended = suspended;
    delete m_card;
    present(m_queue.read());
}

void BannerLayer::present(const providers::BannerSnapshot &banner)
{
    if (!banner || m_suspended || !m_overlays) {
        delete m_card;
        return;
    }
    if (m_card && m_card->data().id == banner->id) {
        m_card->setData(*banner);
        return;
    }
    delete m_card;
    // Copied for the tap callback, which runs long after the snapshot reference is gone.
    const providers::NotificationBannerData data = *banner;
    auto onTap = [this, data] {
        if (m_onTap)
            m_onTap(data);
    };
    // Only the card that is still current may end the current banner.
    auto onDismissed = [this, id = data.id] {
        const providers::BannerSnapshot current = m_queue.read();
        if (current && current->id == id)
            m_queue.dismiss();
    };
    m_card = new NotificationBanner(data, onTap, onDismissed, m_theme, m_timings, m_overlays->page());
    m_overlays->addFloating(m_card);
}

} // namespace quenli::ui::banners
