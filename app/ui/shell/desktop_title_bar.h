#pragma once

#include "platform/host_contract.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::shell {

class TitleBarButton;

/// The application's own caption, 32 pixels high above every page: the name
/// (drag to move, double-click to maximise or restore) and the minimise,
/// maximise/restore and close buttons. Close always hides to the tray.
class DesktopTitleBar final : public QWidget, public platform::WindowListener {
    Q_OBJECT
public:
    DesktopTitleBar(platform::WindowManager &window, config::ThemeManager &theme, std::function<void()> hideToTray,
        QWidget *parent = nullptr);
    ~DesktopTitleBar() override;

    bool isMaximizedState() const { return m_maximized; }

    void onMaximize() override;
    void onUnmaximize() override;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void toggleMaximize();
    void setMaximizedState(bool maximized);
    void applyTheme();

    platform::WindowManager &m_window;
    config::ThemeManager &m_theme;
    std::function<void()> m_hideToTray;
    QWidget *m_dragArea;
    QLabel *m_name;
    TitleBarButton *m_maximize;
    bool m_maximized = false;
    bool m_listening = false;
    bool m_pressed = false;
    bool m_dragStarted = false;
    QPoint m_pressPos;
};

} // namespace quenli::ui::shell
