/*
 * Turns a plain Enter press on the focused, enabled button into a click by filtering the events of
 * the whole application, and swallows that press so nothing else acts on it.
 */
#include "ui/kit/enter_presses_buttons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace quenli::ui::kit {

EnterPressesButtons::EnterPressesButtons(QObject *parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

EnterPressesButtons::~EnterPressesButtons()
{
    qApp->removeEventFilter(this);
}

bool EnterPressesButtons::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->modifiers() != Qt::NoModifier
        || key->isAutoRepeat())
        return false;
    auto *button = qobject_cast<QAbstractButton *>(watched);
    // An unhandled key travels up to parent widgets, so a button that merely contains the focused
    // widget is not pressed.
    if (!button || button != QApplication::focusWidget() || !button->isEnabled()
        || button->property(kOwnKeysProperty).toBool())
        return false;
    button->click();
    return true;
}

} // namespace quenli::ui::kit
