#pragma once

#include "ui/messages/row_actions.h"

#include <QFrame>
#include <QList>

class QAbstractButton;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::messages {

/// The small raised card floating over the hovered row's right edge: the
/// toolbar or the quick-reaction bar, one line of buttons. One per list.
class HoverActionsBar final : public QFrame {
    Q_OBJECT
public:
    HoverActionsBar(config::ThemeManager &theme, QWidget *parent);

    /// Rebuilds the buttons when they differ from those shown.
    void setButtons(const QList<HoverButton> &buttons);
    const QList<HoverButton> &buttons() const { return m_buttons; }
    /// The button of that name ("hover.reply", "quickBar.react.0", ...), or none.
    QAbstractButton *button(const QString &name) const;

signals:
    void triggered(const messages::HoverButton &button);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    QList<HoverButton> m_buttons;
};

} // namespace quenli::ui::messages
