#pragma once

#include "ui/messages/message_limits.h"

#include <QPlainTextEdit>
#include <QWidget>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class DialogButton;
class TextLabel;
} // namespace quenli::ui::kit

namespace quenli::ui::messages {

/// A multi-line field that keeps message text within its limits: an edit
/// that would leave 50 or more line breaks is refused and the text stays as
/// it was; text past 2500 characters is cut. Escape cancels, Enter saves,
/// Shift+Enter breaks the line.
class MessageEditField final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MessageEditField(const QString &text, QWidget *parent = nullptr);

signals:
    void saveRequested();
    void cancelRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void enforceLimits();

    QString m_accepted;
    int m_acceptedCursor = 0;
    bool m_restoring = false;
};

/// The edit field of a message row in place of its text: the length
/// counter, the field, the key hint and "Cancel" and "Save".
class MessageEditor final : public QWidget {
    Q_OBJECT
public:
    MessageEditor(config::ThemeManager &theme, const QString &text, QWidget *parent = nullptr);

    QString text() const;
    MessageEditField *field() const { return m_field; }
    /// The height the editor wants at its width.
    int wantedHeight() const;

signals:
    void saveRequested();
    void cancelRequested();
    /// The wanted height changed (the text grew or shrank a line, the counter came or went).
    void wantedHeightChanged(int height);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void restyle();

    config::ThemeManager &m_theme;
    kit::TextLabel *m_counter;
    MessageEditField *m_field;
    int m_wanted = 0;
    bool m_focused = false;
};

} // namespace quenli::ui::messages
