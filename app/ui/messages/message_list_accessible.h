#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace quenli::ui::messages {

/// Screen readers see the painted message list as a list of its rows, each
/// named by the model's accessible text (the view is not a QListView, so Qt
/// would offer only a bare widget). Installed once by the first list view.
void installMessageListAccessibility();

QAccessibleInterface *messageListAccessibleFactory(const QString &className, QObject *object);

} // namespace quenli::ui::messages
