#pragma once

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::auth {

/// The box above a form that holds the last failure.
class ErrorBox final : public QWidget {
public:
    ErrorBox(const QString &name, config::ThemeManager &theme, QWidget *parent = nullptr);
    void setMessage(const std::optional<QString> &message);
    QString message() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTheme();

    config::ThemeManager &m_theme;
    QLabel *m_text;
};

/// The frame of a signed-out page: a centred column at most 380 pixels wide,
/// scrolled when the window is short, opened by the logo and a subtitle.
class AuthPage : public QWidget {
    Q_OBJECT
public:
    AuthPage(const QString &name, config::ThemeManager &theme, QWidget *parent = nullptr);

protected:
    QVBoxLayout *column() const { return m_column; }
    void addLogo(QVBoxLayout *layout, const QString &subtitle);
    /// A flat text button in the accent colour, added to `layout`.
    QPushButton *addLink(QVBoxLayout *layout, const QString &name, const QString &text);
    config::ThemeManager &theme() const { return m_theme; }
    /// The form's fields in order: the first empty one takes the keyboard
    /// focus whenever the page is shown, so typing starts at once.
    void setFormFields(QList<QLineEdit *> fields) { m_fields = std::move(fields); }

    void showEvent(QShowEvent *event) override;

private:
    void applyTheme();

    config::ThemeManager &m_theme;
    QList<QLineEdit *> m_fields;
    QVBoxLayout *m_column;
    QLabel *m_logo = nullptr;
    QLabel *m_subtitle = nullptr;
};

} // namespace quenli::ui::auth
