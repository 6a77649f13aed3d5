#include "ui/kit/length_limit.h"

#include <QLineEdit>

#include <memory>

namespace quenli::ui::kit {

void limitLength(QLineEdit *edit, utils::TextLimit limit)
{
    // Not the edit's own maximum length: it counts UTF-16 units, an emoji twice or more.
    auto kept = std::make_shared<QString>(edit->text());
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, limit, kept](const QString &text) {
        const utils::FieldText fitting = utils::keptWithinLimit(*kept, { text, edit->cursorPosition() }, limit);
        *kept = fitting.text;
        if (fitting.text == text)
            return;
        // Set again, the text is told once more, now within the limit.
        edit->setText(fitting.text);
        edit->setCursorPosition(fitting.cursor);
    });
}

} // namespace quenli::ui::kit
