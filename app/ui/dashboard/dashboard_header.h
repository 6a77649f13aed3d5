#pragma once

#include "ui/dashboard/dashboard_view.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::panels {
class IconButton;
}

namespace quenli::ui::dashboard {

class TitleIcon;

/// The 48-pixel bar above the content: the narrow layout's menu button, the
/// view's icon and title, and its actions. It only reports presses.
class DashboardHeader final : public QWidget {
    Q_OBJECT
public:
    explicit DashboardHeader(config::ThemeManager &theme, QWidget *parent = nullptr);

    void setModel(const HeaderModel &model);
    const HeaderModel &model() const { return m_model; }

signals:
    void menuPressed();
    void toggleCallViewPressed();
    void joinCallPressed();
    void voiceCallPressed();
    void videoCallPressed();
    void pinnedPressed();
    void memberTogglePressed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyColours();

    config::ThemeManager &m_theme;
    HeaderModel m_model;
    panels::IconButton *m_menu;
    TitleIcon *m_titleIcon;
    QLabel *m_title;
    panels::IconButton *m_callToggle;
    panels::IconButton *m_joinCall;
    panels::IconButton *m_voiceCall;
    panels::IconButton *m_videoCall;
    panels::IconButton *m_pinned;
    panels::IconButton *m_members;
};

} // namespace quenli::ui::dashboard
