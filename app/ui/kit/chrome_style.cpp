/*
 * Gives scroll bars and tooltips the application's own look and leaves the rest to the wrapped
 * base style. installed() puts the style on the application, and setTheme() supplies the colours
 * that later painting reads. For scroll bars, subControlRect decides where the handle lies and
 * drawComplexControl paints it exactly there. For tooltips, the frame width, the contents
 * rectangle and the panel share the same constants, so a change to one reaches all three.
 */
#include "ui/kit/chrome_style.h"

#include "config/theme.h"
#include "ui/kit/box_painter.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>

namespace quenli::ui::kit {
namespace {

constexpr int kBarThickness = 8;
constexpr int kBarMargin = 2;
constexpr int kHandleMinLength = 24;
constexpr int kTipBorder = 1;
constexpr int kTipPaddingX = 8;
constexpr int kTipPaddingY = 4;
constexpr int kTipRadius = 4;
constexpr int kTipFontPx = 12;

bool isTipLabel(const QWidget *widget)
{
    // QTipLabel is a private Qt class, so it can only be recognised by its class name.
    return widget && widget->inherits("QTipLabel");
}

} // namespace

ChromeStyle::ChromeStyle(QStyle *base)
    : QProxyStyle(base)
{
}

// The first call creates and installs the style; later calls return the one already in place.
ChromeStyle &ChromeStyle::installed()
{
    if (auto *style = qobject_cast<ChromeStyle *>(QApplication::style()))
        return *style;
    // The base is created anew from its name, because QApplication::setStyle deletes the style it
    // replaces. The application then owns this one.
    auto *style = new ChromeStyle(QStyleFactory::create(QApplication::style()->name()));
    QApplication::setStyle(style);
    // Tooltips are windows of their own: they take the application's font, not the window's.
    QFont tipFont = QApplication::font();
    tipFont.setPixelSize(kTipFontPx);
    QToolTip::setFont(tipFont);
    return *style;
}

// Scroll bars pick up the new handle colours at their next paint; tooltips also get a palette for
// their text and background.
void ChromeStyle::setTheme(const config::Theme &theme)
{
    const config::QuenliThemeExtension &ext = theme.extension;
    m_tipBackground = ext.panelBackground;
    m_tipBorder = config::withOpacity(ext.borderBase, 0.2);
    m_handle = config::withOpacity(ext.mutedForeground, 0.45);
    m_handleHot = config::withOpacity(ext.mutedForeground, 0.8);
    QPalette tip = theme.palette();
    for (const QPalette::ColorRole role : { QPalette::ToolTipBase, QPalette::Window })
        tip.setColor(role, m_tipBackground);
    for (const QPalette::ColorRole role : { QPalette::ToolTipText, QPalette::WindowText, QPalette::Text })
        tip.setColor(role, theme.onSurface);
    QToolTip::setPalette(tip);
}

int ChromeStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return kBarThickness;
    case PM_ScrollBarSliderMin:
        return kHandleMinLength;
    case PM_ToolTipLabelFrameWidth:
        // The label adds one pixel and this to the frame below as its margin.
        return kTipBorder + kTipPaddingX;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect ChromeStyle::subControlRect(
    ComplexControl control, const QStyleOptionComplex *option, SubControl sub, const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    // The margin shortens the track only at its two ends; across, the handle keeps the full
    // thickness.
    const QRect groove = horizontal ? bar->rect.adjusted(kBarMargin, 0, -kBarMargin, 0)
                                    : bar->rect.adjusted(0, kBarMargin, 0, -kBarMargin);
    const int length = horizontal ? groove.width() : groove.height();
    int handle = length;
    // With nothing to scroll the handle fills the whole track.
    if (bar->maximum != bar->minimum) {
        // 64-bit, since the difference of two ints can overflow. With range 900, page 100 and
        // length 300 the handle is 100 * 300 / 1000 = 30; with range 2900 it would be 10 and is
        // raised to 24.
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        handle = int(qint64(bar->pageStep) * length / (range + bar->pageStep));
        if (handle < kHandleMinLength || range > INT_MAX / 2)
            handle = kHandleMinLength;
        // On a track shorter than the minimum the handle must not outgrow it, or the travel
        // `length - handle` would be negative.
        handle = std::min(handle, length);
    }
    // The handle travels over what it leaves free: length 300 and handle 30 leave 270, so value
    // 450 of 900 gives 135, plus the track's start.
    const int start = (horizontal ? groove.x() : groove.y())
        + sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle, bar->upsideDown);
    // Positions are worked out left to right and mirrored only here, so right-to-left layouts need
    // no other case.
    const auto span = [&](int from, int size) {
        const QRect r = horizontal ? QRect(from, groove.y(), size, groove.height())
                                   : QRect(groove.x(), from, groove.width(), size);
        return visualRect(bar->direction, bar->rect, r);
    };
    const int grooveStart = horizontal ? groove.x() : groove.y();
    switch (sub) {
    case SC_ScrollBarGroove:
        return visualRect(bar->direction, bar->rect, groove);
    case SC_ScrollBarSlider:
        return span(start, handle);
    case SC_ScrollBarSubPage:
        return span(grooveStart, start - grooveStart);
    case SC_ScrollBarAddPage:
        // The two page areas and the handle cover the track without gap or overlap: 135 + 30 + 135
        // = 300 in the example above.
        return span(start + handle, grooveStart + length - start - handle);
    default:
        // No arrow buttons.
        return {};
    }
}

QRect ChromeStyle::subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const
{
    // Other frames ask for these elements too, hence the check of the widget. A tip's text is
    // inset by 9 pixels at the sides and 5 above and below.
    if ((element == SE_FrameContents || element == SE_ShapedFrameContents) && isTipLabel(widget))
        return option->rect.adjusted(kTipBorder + kTipPaddingX, kTipBorder + kTipPaddingY, -kTipBorder - kTipPaddingX,
            -kTipBorder - kTipPaddingY);
    return QProxyStyle::subElementRect(element, option, widget);
}

void ChromeStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex *option, QPainter *painter, const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // A clear track: only the handle is drawn, lighter under the pointer or held.
    const bool hot = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & (State_MouseOver | State_Sunken));
    // Half the thickness as radius gives round ends. It is also the largest paintBox accepts
    // across 8 pixels before it makes corners square.
    paintBox(*painter, subControlRect(control, bar, SC_ScrollBarSlider, widget),
        { hot ? m_handleHot : m_handle, Qt::transparent, kBarThickness / 2 });
}

void ChromeStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    if (element != PE_PanelTipLabel) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Twice over, as tooltips have always looked: the sheet engine painted
    // their box both as the window's background and as the tip's panel.
    const BoxLook look { m_tipBackground, m_tipBorder, kTipRadius, kTipBorder };
    paintBox(*painter, option->rect, look);
    paintBox(*painter, option->rect, look);
}

void ChromeStyle::polish(QWidget *widget)
{
    // The base style goes first, so that the flag cleared below has the last word.
    QProxyStyle::polish(widget);
    // The track is clear: what lies behind the bar shows through.
    if (qobject_cast<QScrollBar *>(widget))
        widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Undoes polish in reverse order, so the base style and any later one find the bar marked opaque
// again.
void ChromeStyle::unpolish(QWidget *widget)
{
    if (qobject_cast<QScrollBar *>(widget))
        widget->setAttribute(Qt::WA_OpaquePaintEvent, true);
    QProxyStyle::unpolish(widget);
}

} // namespace quenli::ui::kit
