#pragma once

#include <QWidget>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class DialogButton;
class TextField;
} // namespace quenli::ui::kit

namespace quenli::ui::panels {

/// The owner's last word before a server goes: "Delete" is enabled only
/// while the field holds "DELETE" (surrounding spaces aside). Finishes its
/// dialog with true on Delete and false on Cancel.
class DeleteServerDialog final : public QWidget {
    Q_OBJECT
public:
    DeleteServerDialog(config::ThemeManager &theme, const QString &serverName, QWidget *parent = nullptr);

    /// Whether `typed` confirms the deletion.
    static bool confirms(const QString &typed);

    kit::TextField *field() const { return m_field; }
    kit::DialogButton *deleteButton() const { return m_delete; }

private:
    kit::TextField *m_field;
    kit::DialogButton *m_delete;
};

} // namespace quenli::ui::panels
