/*
 * Keeps a plain text input within its limits and as tall as its content. After an edit
 * onTextChanged asks what the limits allow, then either records the text as accepted or puts the
 * allowed text back through setTextAndCursor. The accepted text and cursor are the state a refused
 * edit returns to. While m_restoring is set the widget's own change signals are ignored, so a
 * replacement ends in a single edited signal.
 */
#include "ui/messages/composer_text_edit.h"

#include "ui/messages/message_limits.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quenli::ui::messages {

namespace {

constexpr int kEditorMaxHeight = 150;

} // namespace

ComposerTextEdit::ComposerTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("composer.input"));
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, &ComposerTextEdit::onTextChanged);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!m_restoring)
            emit edited();
    });
    fitHeight();
}

int ComposerTextEdit::selectionBase() const
{
    return textCursor().anchor();
}

void ComposerTextEdit::setTextAndCursor(const QString &text, int cursor)
{
    // Setting the text and the cursor raises the same signals as typing; without the flag a
    // restored text would be checked against the limits and could be cut.
    m_restoring = true;
    setPlainText(text);
    QTextCursor moved = textCursor();
    // A cursor outside the text goes to the nearest end: 12 in a text of 5 becomes 5.
    moved.setPosition(std::clamp(cursor, 0, int(text.size())));
    setTextCursor(moved);
    m_accepted = text;
    m_acceptedCursor = moved.position();
    m_restoring = false;
    fitHeight();
    emit edited();
}

void ComposerTextEdit::onTextChanged()
{
    if (m_restoring)
        return;
    const QString text = toPlainText();
    const FieldText kept = keptWithinLimits({ text, textCursor().position() }, { m_accepted, m_acceptedCursor });
    if (kept.text != text) {
        setTextAndCursor(kept.text, kept.cursor);
        return;
    }
    m_accepted = text;
    m_acceptedCursor = textCursor().position();
    fitHeight();
    emit edited();
}

bool ComposerTextEdit::event(QEvent *event)
{
    // Before the widget's own Tab handling moves the focus.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (m_keyFilter && m_keyFilter(key)) {
            event->accept();
            return true;
        }
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            focusNextPrevChild(key->key() == Qt::Key_Tab && !key->modifiers().testFlag(Qt::ShiftModifier));
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void ComposerTextEdit::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // A new width wraps the lines differently, so the height has to be found again.
    fitHeight();
}

int ComposerTextEdit::heightFor(int lines) const
{
    const QMargins margins = contentsMargins();
    const int frame = 2 * frameWidth();
    const int documentMargin = int(std::ceil(2 * document()->documentMargin()));
    // One pixel a line for the layout's rounding.
    return lines * (fontMetrics().lineSpacing() + 1) + margins.top() + margins.bottom() + frame + documentMargin;
}

void ComposerTextEdit::fitHeight()
{
    int lines = 0;
    // Counts wrapped lines, not paragraphs. A block that has no layout yet counts as one line.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
    const int natural = heightFor(std::max(lines, 1));
    // With a large font a single line can be taller than the maximum. The inner max then keeps the
    // upper bound from falling below the lower one, which std::clamp requires.
    const int height = std::clamp(natural, heightFor(1), std::max(kEditorMaxHeight, heightFor(1)));
    // Scrolling only once the text is taller than the input may grow.
    setVerticalScrollBarPolicy(natural > height ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // setFixedHeight causes a resize, which calls this method again; leaving an equal height alone
    // ends that round.
    if (height != this->height()) {
        setFixedHeight(height);
        updateGeometry();
    }
}

QSize ComposerTextEdit::sizeHint() const
{
    return { QPlainTextEdit::sizeHint().width(), height() };
}

QSize ComposerTextEdit::minimumSizeHint() const
{
    return { 80, heightFor(1) };
}

} // namespace quenli::ui::messages
