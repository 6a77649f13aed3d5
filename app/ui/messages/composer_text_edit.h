#pragma once

#include <QPlainTextEdit>

#include <functional>

namespace quenli::ui::messages {

/// The composers' input: several lines, growing with its text up to 150
/// pixels and scrolling beyond. An edit that would give the text 50 or more
/// line breaks is refused (the text and cursor stay as they were); a longer
/// text than 2500 UTF-16 units is cut there, never inside a character. Tab
/// types nothing.
class ComposerTextEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    /// Told of every key-down before the input; true when it was handled.
    using KeyFilter = std::function<bool(QKeyEvent *)>;

    explicit ComposerTextEdit(QWidget *parent = nullptr);

    void setKeyFilter(KeyFilter filter) { m_keyFilter = std::move(filter); }
    /// Replaces the text and puts the cursor at `cursor`, past the limits
    /// (a restored text is never cut).
    void setTextAndCursor(const QString &text, int cursor);
    /// Where the selection started: the cursor when nothing is selected.
    int selectionBase() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    /// The text or the cursor changed.
    void edited();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onTextChanged();
    void fitHeight();
    int heightFor(int lines) const;

    KeyFilter m_keyFilter;
    QString m_accepted;
    int m_acceptedCursor = 0;
    bool m_restoring = false;
};

} // namespace quenli::ui::messages
