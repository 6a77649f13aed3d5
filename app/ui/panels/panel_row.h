#pragma once

#include <QAbstractButton>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::panels {

/// One clickable row of a side panel (a channel, a conversation, a friend):
/// an optional leading glyph and a text, tinted when selected or hovered,
/// bold when unread.
class PanelRow final : public QAbstractButton {
    Q_OBJECT
public:
    PanelRow(config::ThemeManager &theme, const QString &glyph, const QString &text, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setUnread(bool unread);
    bool isUnread() const { return m_unread; }
    /// A widget drawn at the row's left (an avatar) instead of the glyph.
    void setLeading(QWidget *leading);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    config::ThemeManager &m_theme;
    QString m_glyph;
    QWidget *m_leading = nullptr;
    bool m_selected = false;
    bool m_unread = false;
};

} // namespace quenli::ui::panels
