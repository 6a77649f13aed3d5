/*
 * Builds the in-place editor of a message: a text field that polices its own content, with a
 * counter, a hint and two buttons around it. A change to the text first reaches the field, which
 * puts back or cuts what goes past the limits, and then the editor, which updates the counter and
 * its height from what was kept. Keys and buttons end in the same save and cancel signals; the
 * editor neither saves nor closes itself, so its owner acts on them and reads the text.
 */
#include "ui/messages/message_editor.h"

#include "config/theme_manager.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/text_styles.h"
#include "utils/text_limit.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

namespace quenli::ui::messages {

namespace {

constexpr int kMaxFieldLines = 10;

} // namespace

// The starting text is set before the signals are connected, so it is accepted as given and the
// limits apply from the first edit on.
MessageEditField::MessageEditField(const QString &text, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_accepted(text)
{
    setObjectName(QStringLiteral("messageEditor.field"));
    setPlainText(text);
    moveCursor(QTextCursor::End);
    m_acceptedCursor = textCursor().position();
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &MessageEditField::enforceLimits);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!m_restoring)
            m_acceptedCursor = textCursor().position();
    });
}

// Compares the new text with the last accepted one and writes back only if something was refused.
// Connected in the field's constructor, it runs before the editor's refresh, which therefore
// measures the kept text.
void MessageEditField::enforceLimits()
{
    if (m_restoring)
        return;
    const QString text = toPlainText();
    const FieldText kept = keptWithinLimits({ text, textCursor().position() }, { m_accepted, m_acceptedCursor });
    if (kept.text != text) {
        // setPlainText emits textChanged again, and the flag stops that nested call from judging
        // the text half way through. The call also resets the cursor and undo history, so ordinary
        // typing must not come through here.
        m_restoring = true;
        setPlainText(kept.text);
        QTextCursor at = textCursor();
        // The kept text can be shorter than the cursor position, and QTextCursor refuses a
        // position past the end.
        at.setPosition(std::min(kept.cursor, int(kept.text.size())));
        setTextCursor(at);
        m_restoring = false;
    }
    m_accepted = kept.text;
    m_acceptedCursor = textCursor().position();
}

// Shift+Enter is tested before plain Enter because both set `enter`. Enter with another modifier,
// such as Ctrl, saves too.
void MessageEditField::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        emit cancelRequested();
        return;
    }
    if (enter && (event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    if (enter) {
        event->accept();
        emit saveRequested();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

MessageEditor::MessageEditor(config::ThemeManager &theme, const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
{
    setObjectName(QStringLiteral("messageEditor"));
    setAutoFillBackground(false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_counter = new kit::TextLabel(theme, kit::TextRole::Caption, {}, this);
    m_counter->setObjectName(QStringLiteral("messageEditor.counter"));
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(m_counter);
    m_field = new MessageEditField(text, this);
    m_field->setFrameShape(QFrame::StyledPanel);
    // refresh takes its line height from this font, so it has to be set before the first refresh.
    QFont fieldFont = m_field->font();
    fieldFont.setPixelSize(14);
    m_field->setFont(fieldFont);
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(m_field);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    auto *hint = new kit::TextLabel(theme, kit::TextRole::Caption,
        QStringLiteral("Escape to cancel · Enter to save · Shift+Enter for newline"), this);
    hint->setObjectName(QStringLiteral("messageEditor.hint"));
    line->addWidget(hint, 1);
    auto *cancel = new kit::DialogButton(theme, QStringLiteral("Cancel"), kit::DialogButton::Style::Text, this);
    cancel->setObjectName(QStringLiteral("messageEditor.cancel"));
    auto *save = new kit::DialogButton(theme, QStringLiteral("Save"), kit::DialogButton::Style::Filled, this);
    save->setObjectName(QStringLiteral("messageEditor.save"));
    // A click leaves the keyboard in the field, so Enter and Escape still
    // work there after a refused save.
    cancel->setFocusPolicy(Qt::TabFocus);
    save->setFocusPolicy(Qt::TabFocus);
    line->addWidget(cancel);
    line->addWidget(save);
    column->addLayout(line);
    connect(cancel, &QAbstractButton::clicked, this, &MessageEditor::cancelRequested);
    connect(save, &QAbstractButton::clicked, this, &MessageEditor::saveRequested);
    connect(m_field, &MessageEditField::cancelRequested, this, &MessageEditor::cancelRequested);
    connect(m_field, &MessageEditField::saveRequested, this, &MessageEditor::saveRequested);
    connect(m_field, &QPlainTextEdit::textChanged, this, &MessageEditor::refresh);
    // The style sheet can change the frame width that refresh adds up, so restyle goes first.
    connect(&m_theme, &config::ThemeManager::themeChanged, this, [this] {
        restyle();
        refresh();
    });
    restyle();
    refresh();
}

QString MessageEditor::text() const
{
    return m_field->toPlainText();
}

int MessageEditor::wantedHeight() const
{
    return m_wanted;
}

void MessageEditor::restyle()
{
    const auto &theme = m_theme.current();
    // Colours are written with their alpha, since the background is a 6% tint that would turn
    // solid as plain RGB.
    m_field->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 4px; "
                       "background: %2; color: %3; padding: 2px; }"
                       "QPlainTextEdit:focus { border-color: %4; }")
            .arg(theme.extension.borderBase.name(QColor::HexArgb),
                config::withOpacity(theme.extension.mutedForeground, 0.06).name(QColor::HexArgb),
                theme.onSurface.name(QColor::HexArgb), theme.extension.accent.name(QColor::HexArgb)));
}

// Sets the counter before measuring, because a hidden counter takes no room in the layout. At 2399
// characters it is muted, at 2400 it takes the error colour.
void MessageEditor::refresh()
{
    const qsizetype length = utils::visibleLength(text());
    const QString counter = lengthCounterText(length);
    m_counter->setText(counter);
    m_counter->setVisible(!counter.isEmpty());
    m_counter->setColor(length >= kCounterWarnFrom ? kit::TextColor::Error : kit::TextColor::Muted);
    // The field grows with its lines up to a limit, then scrolls.
    const QFontMetrics metrics(m_field->font());
    // A plain text edit's document reports its height in lines, wrapped ones included, not in
    // pixels. With a line spacing of 17, a margin of 4 and a frame of 1, 3 lines give 51 + 8 + 2 +
    // 4 = 65 pixels; 12 lines count as 10 and give 184.
    const int lines = std::clamp(int(m_field->document()->size().height()), 1, kMaxFieldLines);
    const int fieldHeight = lines * metrics.lineSpacing() + 2 * int(m_field->document()->documentMargin())
        + m_field->frameWidth() * 2 + 4;
    m_field->setFixedHeight(fieldHeight);
    const int wanted = layout()->sizeHint().height();
    // Emitting only on a change ends the loop in which the owner resizes the editor and
    // resizeEvent calls refresh again. The constructor's call emits before anyone can connect, so
    // the first height has to be read from wantedHeight().
    if (wanted != m_wanted) {
        m_wanted = wanted;
        emit wantedHeightChanged(wanted);
    }
}

void MessageEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show takes the keyboard; showing the editor again leaves the focus where it
    // is.
    if (!std::exchange(m_focused, true))
        m_field->setFocus(Qt::OtherFocusReason);
}

void MessageEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width can wrap the text differently and so change the line count.
    refresh();
}

} // namespace quenli::ui::messages
