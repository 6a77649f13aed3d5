#pragma once

#include "ui/panels/panel_description.h"

#include <QAbstractButton>
#include <QUrl>
#include <QWidget>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class NetworkImageCache;
}

namespace quenli::ui::panels {

/// Draws a list item's named icon; an unknown name gives a filled circle.
void paintPanelIcon(QPainter &p, const QString &name, const QRectF &box, const QColor &color);

/// The painted controls of an extension's panel. Each shows one control
/// and is updated in place with `setControl(control)`.

/// A thin line in the muted colour.
class PanelDivider final : public QWidget {
public:
    explicit PanelDivider(config::ThemeManager &theme, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
};

/// A pill at the left, sized to its label, in the badge's colour.
class PanelBadge final : public QWidget {
public:
    explicit PanelBadge(config::ThemeManager &theme, QWidget *parent = nullptr);
    void setControl(const PanelControl &control);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    QString m_label;
    QColor m_color;
};

/// A determinate bar with an optional label above it.
class PanelProgress final : public QWidget {
public:
    explicit PanelProgress(config::ThemeManager &theme, QWidget *parent = nullptr);
    void setControl(const PanelControl &control);
    double fraction() const { return m_fraction; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    std::optional<QString> m_label;
    double m_fraction = 0;
};

/// An image at full width and the control's height, cropped to fill; a
/// tinted box with a broken-image mark when it cannot be loaded.
class PanelImage final : public QWidget {
public:
    PanelImage(config::ThemeManager &theme, kit::NetworkImageCache *images, QWidget *parent = nullptr);
    void setControl(const PanelControl &control);
    /// Whether the broken-image box shows.
    bool isBroken() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    kit::NetworkImageCache *m_images;
    QUrl m_url;
};

/// A full-width button: "danger" filled red, "secondary" outlined, any
/// other style filled in the primary colour.
class PanelButton final : public QAbstractButton {
public:
    explicit PanelButton(config::ThemeManager &theme, QWidget *parent = nullptr);
    void setControl(const PanelControl &control);
    const QString &style() const { return m_style; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    QString m_style;
};

} // namespace quenli::ui::panels
