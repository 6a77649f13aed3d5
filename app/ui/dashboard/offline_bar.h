#pragma once

#include <QWidget>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::dashboard {

/// The strip above the content while the machine has no connection.
class OfflineBar final : public QWidget {
    Q_OBJECT
public:
    explicit OfflineBar(config::ThemeManager &theme, QWidget *parent = nullptr);

    static QString text() { return QStringLiteral("No internet connection"); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
};

} // namespace quenli::ui::dashboard
