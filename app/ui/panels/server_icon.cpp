/*
 * Draws a server or navigation tile as a button: a picture, else a glyph, else the name's letter.
 * setServer turns the icon path into an address and loadPicture requests it; m_url says which
 * picture is wanted, so replies are checked against it before use. Selection runs an animation
 * whose value from 0 to 1 drives both the corner radius and the colours in paintEvent.
 */
#include "ui/panels/server_icon.h"

#include "config/theme_manager.h"
#include "ui/kit/avatar.h"
#include "ui/kit/text_styles.h"
#include "ui/kit/tooltip_above.h"

#include <QPainter>
#include <QPainterPath>

namespace quenli::ui::panels {

ServerIcon::ServerIcon(config::ThemeManager &theme, std::shared_ptr<const kit::PictureSource> pictures, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
    , m_pictures(std::move(pictures))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Makes Qt repaint when the pointer enters or leaves, which the hover tint in paintEvent
    // relies on.
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kRowHeight);
    kit::placeToolTipAbove(this);
    m_shape.setDuration(200);
    // Equal start and end values rest the animation at 0, the unselected shape, until the first
    // setSelected.
    m_shape.setStartValue(0.0);
    m_shape.setEndValue(0.0);
    connect(&m_shape, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    // A replaced icon keeps its address: shown anew once forgotten.
    if (m_pictures && m_pictures->onForgotten) {
        // The callback may outlive the tile, so it holds a guarded pointer that turns null on
        // destruction.
        QPointer<ServerIcon> guard(this);
        m_pictures->onForgotten(this, [guard](const QString &url) {
            if (guard && !url.isEmpty() && url == guard->m_url)
                guard->loadPicture();
        });
    }
}

// Without a picture source the address stays empty, so paintEvent fills the tile background and
// draws the glyph.
ServerIcon::ServerIcon(config::ThemeManager &theme, kit::NavGlyph glyph, QWidget *parent)
    : ServerIcon(theme, nullptr, parent)
{
    m_glyph = glyph;
}

void ServerIcon::setServer(const QString &name, const std::optional<QString> &iconPath)
{
    setText(name);
    setToolTip(kit::plainToolTip(name));
    m_letter = kit::avatarLetter(name);
    const auto stored = kit::splitStoragePath(iconPath);
    // The stored icon as it is, scaled here to cover the tile.
    const QString url = stored && m_pictures && m_pictures->address
        ? m_pictures->address(stored->bucket, stored->objectPath, 0)
        : QString();
    // An unchanged address keeps the loaded picture, so a mere rename causes no reload. For a new
    // address the old picture goes first, or the tile would show the wrong icon while loading.
    if (url != m_url) {
        m_url = url;
        m_picture = QPixmap();
        loadPicture();
    }
    update();
}

void ServerIcon::loadPicture()
{
    if (m_url.isEmpty() || !m_pictures || !m_pictures->load)
        return;
    QPointer<ServerIcon> guard(this);
    m_pictures->load(m_url, this, [guard, url = m_url](const QPixmap &picture) {
        // The address is captured at request time: if setServer has switched from one icon to
        // another meanwhile, the late reply for the first is dropped.
        if (!guard || guard->m_url != url)
            return;
        // A null reply doesn't wipe a picture already on show, as can happen when a reload brings
        // nothing.
        if (!picture.isNull() || guard->m_picture.isNull())
            guard->m_picture = picture;
        guard->update();
    });
}

void ServerIcon::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_shape.stop();
    // Starting from the current value avoids a jump when selection flips midway: deselecting at
    // 0.4 runs from 0.4 back to 0, not from 1.
    m_shape.setStartValue(m_shape.currentValue().isValid() ? m_shape.currentValue().toDouble() : 0.0);
    m_shape.setEndValue(selected ? 1.0 : 0.0);
    m_shape.start();
}

QSize ServerIcon::sizeHint() const
{
    return { 64, kRowHeight };
}

void ServerIcon::paintEvent(QPaintEvent *)
{
    const auto &theme = m_theme.current();
    // At rest the selection flag decides, not the animation's last value. The radius then runs
    // from 22 at t = 0 through 18 at 0.5 to 14 at 1.
    const double t
        = m_shape.state() == QAbstractAnimation::Running ? m_shape.currentValue().toDouble() : (m_selected ? 1.0 : 0.0);
    const double radius = 22 - t * (22 - 14);
    const QRectF tile((width() - kTile) / 2.0, (height() - kTile) / 2.0, kTile, kTile);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(tile, radius, radius);
    p.setClipPath(shape);
    const bool picture = !m_picture.isNull();
    const QColor idle = config::withOpacity(theme.extension.mutedForeground, 0.15);
    // A tile with an address but no picture yet gets no background, just its letter or glyph.
    if (!picture && m_url.isEmpty())
        p.fillPath(shape, config::lerpColor(idle, theme.extension.accent, t));
    if (picture) {
        // Cover: the picture's centre, cut to the tile's square.
        const QSizeF source = m_picture.size();
        // A 200 by 100 picture gives a side of 100 and is cut from x = 50, losing 50 at each end.
        const double side = std::min(source.width(), source.height());
        p.drawPixmap(tile, m_picture, QRectF((source.width() - side) / 2, (source.height() - side) / 2, side, side));
    } else {
        const QColor ink = config::lerpColor(theme.extension.mutedForeground, theme.surface, t);
        if (m_glyph) {
            kit::paintNavGlyph(p, *m_glyph, QRectF(tile.center() - QPointF(11, 11), QSizeF(22, 22)), ink);
        } else {
            QFont f = font();
            f.setPixelSize(18);
            f.setWeight(QFont::DemiBold);
            p.setFont(f);
            p.setPen(ink);
            p.drawText(tile, Qt::AlignCenter, m_letter);
        }
    }
    // Painted last so that the tint also covers a picture; a pressed tile gets twice the hover
    // strength.
    if (underMouse() || isDown())
        p.fillPath(shape, config::withOpacity(theme.onSurface, isDown() ? 0.12 : 0.06));
}

} // namespace quenli::ui::panels
