#pragma once

#include "ui/auth/auth_rules.h"

#include "utils/text_limit.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::auth {

class VisibilityToggle;

/// One outlined form field: its label, the line edit, the message of the
/// rule it fails and, when asked, a character counter and a show/hide button.
/// Object names: `name` for the edit, `name` + ".error", ".counter", ".toggle".
class AuthField final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        FieldCharacters characters = FieldCharacters::Any;
        /// None: no limit.
        std::optional<utils::TextLimit> limit;
        bool counter = false;
        bool secret = false;
        bool email = false;
    };

    AuthField(const QString &name, const QString &label, Options options, config::ThemeManager &theme,
        QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QString text() const;
    void setError(const std::optional<QString> &message);
    std::optional<QString> error() const;
    bool isHidden() const;

signals:
    /// Any change of the text, by typing, pasting or code.
    void changed();
    /// The keyboard's action (Enter) in this field.
    void submitted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyTheme();
    void updateCounter();
    void placeToggle();

    config::ThemeManager &m_theme;
    Options m_options;
    QLabel *m_label;
    QLineEdit *m_edit;
    QLabel *m_error;
    QLabel *m_counter = nullptr;
    VisibilityToggle *m_toggle = nullptr;
};

} // namespace quenli::ui::auth
