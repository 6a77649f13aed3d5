#pragma once

#include "models/channel.h"

#include <QWidget>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class GlyphButton;
}

namespace quenli::ui::panels {

/// The row that opens one category in the channel sidebar: a chevron, the
/// name in capitals and, with Manage Channels, a "+" that adds a channel to
/// the category. Taps and menus reach it through the sidebar's column.
class CategoryHeader final : public QWidget {
    Q_OBJECT
public:
    explicit CategoryHeader(config::ThemeManager &theme, QWidget *parent = nullptr);

    static constexpr int kHeight = 36;

    void setCategory(const models::ChannelCategory &category, bool collapsed, bool canAdd);
    const models::ChannelCategory &category() const { return m_category; }
    bool isCollapsed() const { return m_collapsed; }
    kit::GlyphButton *addButton() const { return m_add; }

    QSize sizeHint() const override;

signals:
    void addChannelRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    config::ThemeManager &m_theme;
    models::ChannelCategory m_category;
    bool m_collapsed = false;
    kit::GlyphButton *m_add;
};

} // namespace quenli::ui::panels
