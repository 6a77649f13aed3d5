#pragma once

#include "ui/messages/completion.h"

#include <QFrame>
#include <QList>
#include <QPointer>

#include <functional>

class QScrollArea;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class AvatarPictures;
}

namespace quenli::ui::messages {

/// Keeps floating children of the input field's window with their
/// bottom-left corner 8 pixels above the field's top-left corner, raised
/// over the rest of the window, and hides them while the field is not shown.
class PopupAnchor final : public QObject {
    Q_OBJECT
public:
    explicit PopupAnchor(QWidget *input);
    ~PopupAnchor() override;

    /// Puts `popup` on the input's window; it follows the input from now on,
    /// shown while `wanted` says so. The anchor deletes it.
    void attach(QWidget *popup, std::function<bool()> wanted);
    /// Places every attached popup that wants to be shown.
    void place();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchAncestors();

    struct Attached {
        QPointer<QWidget> popup;
        std::function<bool()> wanted;
    };

    QPointer<QWidget> m_input;
    QList<Attached> m_popups;
    QList<QPointer<QWidget>> m_watched;
};

/// A raised card over the input that never takes the focus: a list of rows,
/// at most `maxWidth` wide and 240 high, scrolling when longer. Rows are
/// painted; a click on one tells `onChoose` its index.
class CompletionPopup : public QFrame {
    Q_OBJECT
public:
    CompletionPopup(config::ThemeManager &theme, int maxWidth, int rowHeight, QWidget *parent = nullptr);

    void setOnChoose(std::function<void(int)> onChoose) { m_onChoose = std::move(onChoose); }
    int rowCount() const { return m_rowCount; }
    /// Where row `index` is drawn, in the popup's coordinates (tests click there).
    QRect rowRect(int index) const;
    /// Whether the anchor shows it: it has rows.
    bool wantsShown() const { return m_rowCount > 0; }
    QSize sizeHint() const override;

protected:
    void setRowCount(int count);
    virtual void paintRow(QPainter &p, const QRect &row, int index) const = 0;
    config::ThemeManager &theme() const { return m_theme; }
    void paintEvent(QPaintEvent *event) override;

private:
    friend class CompletionRows;
    config::ThemeManager &m_theme;
    int m_maxWidth;
    int m_rowHeight;
    int m_rowCount = 0;
    QScrollArea *m_scroll;
    QWidget *m_rows;
    std::function<void(int)> m_onChoose;
};

/// The users that can be mentioned: avatar, display name, "@" + user name.
class MentionPopup final : public CompletionPopup {
    Q_OBJECT
public:
    MentionPopup(config::ThemeManager &theme, kit::AvatarPictures *pictures, QWidget *parent = nullptr);

    void setCandidates(const QList<MentionCandidate> &candidates);
    const QList<MentionCandidate> &candidates() const { return m_candidates; }

protected:
    void paintRow(QPainter &p, const QRect &row, int index) const override;

private:
    QPointer<kit::AvatarPictures> m_pictures;
    QList<MentionCandidate> m_candidates;
};

/// The matching commands: a "/" badge, "/" + name, the argument hint and the description.
class SlashPopup final : public CompletionPopup {
    Q_OBJECT
public:
    explicit SlashPopup(config::ThemeManager &theme, QWidget *parent = nullptr);

    void setCommands(const QList<models::SlashCommand> &commands);
    const QList<models::SlashCommand> &commands() const { return m_commands; }

protected:
    void paintRow(QPainter &p, const QRect &row, int index) const override;

private:
    QList<models::SlashCommand> m_commands;
};

/// What a complete command's arguments should be: a "/" badge, "/" + name
/// and its argument hint in italics. No actions.
class ArgsHintBar final : public QFrame {
    Q_OBJECT
public:
    explicit ArgsHintBar(config::ThemeManager &theme, QWidget *parent = nullptr);

    void setCommand(const std::optional<models::SlashCommand> &command);
    const std::optional<models::SlashCommand> &command() const { return m_command; }
    bool wantsShown() const { return m_command && m_command->argsHint; }

protected:
    void paintEvent(QPaintEvent *event) override;
    QSize sizeHint() const override;

private:
    config::ThemeManager &m_theme;
    std::optional<models::SlashCommand> m_command;
};

} // namespace quenli::ui::messages
