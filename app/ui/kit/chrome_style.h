#pragma once

#include <QColor>
#include <QProxyStyle>

namespace quenli::config {
struct Theme;
}

namespace quenli::ui::kit {

/// The application's style: the platform's, with what it would draw in its
/// own colours drawn in the theme's: scroll bars (a thin rounded handle on a
/// clear track, no arrows) and tooltips (the panel colour with a thin border,
/// not the desktop's yellow). A style rather than a style sheet, which would
/// polish every widget through the sheet engine before the first frame.
class ChromeStyle final : public QProxyStyle {
    Q_OBJECT
public:
    /// The application's chrome style, installed over its current style on
    /// the first call.
    static ChromeStyle &installed();

    /// Takes the colours of `theme`; widgets repaint with the palette change
    /// that comes with a new theme.
    void setTheme(const config::Theme &theme);

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
        const QWidget *widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
        const QWidget *widget) const override;
    void drawPrimitive(
        PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const override;
    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

private:
    explicit ChromeStyle(QStyle *base);

    QColor m_tipBackground;
    QColor m_tipBorder;
    QColor m_handle;
    QColor m_handleHot;
};

} // namespace quenli::ui::kit
