#pragma once

#include "core/clock.h"

#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::dashboard {

class DashboardHeader;
class OfflineBar;
class ResizeHandle;

/// The content column of both layouts: the offline bar, the header, and a
/// row of the main content and (wide layout) the member panel with its handle.
class ContentArea final : public QWidget {
    Q_OBJECT
public:
    ContentArea(config::ThemeManager &theme, const core::Timings &timings, std::function<void(double)> onMembersDrag,
        std::function<void()> onMembersDragEnd, QWidget *parent = nullptr);

    DashboardHeader *header() const { return m_header; }
    void setOffline(bool offline);
    /// Puts `content` in place of the current main content (deleted).
    void setMainContent(QWidget *content);
    QWidget *mainContent() const { return m_main; }
    /// The member panel beside the content; null hides it. Ownership passes here.
    void setMemberPanel(QWidget *panel, double width);
    QWidget *memberPanel() const { return m_memberPanel; }
    ResizeHandle *memberHandle() const { return m_memberHandle; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    OfflineBar *m_offline;
    DashboardHeader *m_header;
    QHBoxLayout *m_row;
    QWidget *m_main = nullptr;
    ResizeHandle *m_memberHandle;
    QWidget *m_memberPanel = nullptr;
};

} // namespace quenli::ui::dashboard
