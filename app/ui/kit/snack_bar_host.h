#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>

class QWidget;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {

/// Shows one transient message at a time at the bottom of its page: a new
/// one replaces the one shown (which leaves with its exit animation) instead
/// of waiting behind it; each leaves by itself after `duration`.
class SnackBarHost final : public QObject {
    Q_OBJECT
public:
    /// The object name of the host at the application's root.
    static inline const QString kRootName = QStringLiteral("snackBar.rootHost");

    SnackBarHost(QWidget *page, config::ThemeManager &theme,
        std::chrono::milliseconds duration = std::chrono::milliseconds(4000));

    void show(const QString &message);
    /// The text of the bar shown and not leaving; empty when none.
    QString currentText() const;
    /// The bars on the page, the leaving ones included.
    int barCount() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dismiss(QWidget *bar);
    void place(QWidget *bar) const;

    QWidget *m_page;
    config::ThemeManager &m_theme;
    std::chrono::milliseconds m_duration;
    QPointer<QWidget> m_current;
};

/// Shows `message` through the root host of the window of `context`, else
/// through the nearest host above it. Returns at once.
void showQuenliSnackBar(QWidget *context, const QString &message);
/// Shows the friendly text of `failure` that way, while `shown` still exists.
void reportFailure(const QPointer<QWidget> &shown, std::exception_ptr failure);

} // namespace quenli::ui::kit
