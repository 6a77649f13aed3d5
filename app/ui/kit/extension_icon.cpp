/*
 * Shows a picture fetched by address, or a fallback glyph while there is none. A new address
 * clears the old picture at once and starts a load; the answer is stored and triggers a repaint,
 * which chooses between picture, glyph and nothing.
 */
#include "ui/kit/extension_icon.h"

#include "config/theme_manager.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/picture_source.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace quenli::ui::kit {

ExtensionIcon::ExtensionIcon(config::ThemeManager &theme, std::shared_ptr<const PictureSource> pictures, int side,
    Fallback fallback, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_pictures(std::move(pictures))
    , m_fallback(fallback)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void ExtensionIcon::setAddress(const std::optional<QString> &address)
{
    // No address and an empty one count as the same, and both end in the fallback.
    const QString next = address.value_or(QString());
    if (next == m_address)
        return;
    // Stored before the load starts, because the answer is compared with it and could come before
    // `load` returns.
    m_address = next;
    m_picture = QPixmap();
    update();
    if (m_address.isEmpty() || !m_pictures || !m_pictures->load)
        return;
    QPointer<ExtensionIcon> guard(this);
    m_pictures->load(m_address, this, [guard, next](const QPixmap &picture) {
        // A late answer for an address no longer shown is dropped.
        if (!guard || guard->m_address != next)
            return;
        guard->m_picture = picture;
        guard->update();
    });
}

void ExtensionIcon::paintEvent(QPaintEvent *)
{
    const auto &ext = m_theme.current().extension;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    if (!m_picture.isNull()) {
        QPainterPath clip;
        // The corner radius grows with the icon: a side of 40 gives 8.
        clip.addRoundedRect(box, width() / 5.0, width() / 5.0);
        p.setClipPath(clip);
        p.drawPixmap(box, m_picture, QRectF(m_picture.rect()));
        return;
    }
    if (m_fallback == Fallback::None)
        return;
    // The glyph takes the middle 60 percent: with a side of 40 it is 24 wide and starts 8 from the
    // edges.
    const double glyph = width() * 0.6;
    paintNavGlyph(p, NavGlyph::Extension, QRectF((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph),
        m_fallback == Fallback::Accent ? ext.accent : ext.mutedForeground);
}

} // namespace quenli::ui::kit
