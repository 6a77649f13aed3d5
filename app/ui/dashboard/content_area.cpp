/*
 * Stacks the offline bar, the header and a content row in one column, and swaps the widgets that
 * stand in that row. From left to right the row holds the main content, which takes the spare
 * width, then the member handle, then the member panel at a fixed width. Both setters delete the
 * widget they replace, so a caller must drop its old pointer.
 */
#include "ui/dashboard/content_area.h"

#include "config/theme_manager.h"
#include "ui/dashboard/dashboard_header.h"
#include "ui/dashboard/offline_bar.h"
#include "ui/dashboard/resize_handle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quenli::ui::dashboard {

ContentArea::ContentArea(config::ThemeManager &theme, const core::Timings &timings,
    std::function<void(double)> onMembersDrag, std::function<void()> onMembersDragEnd, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
{
    setObjectName(QStringLiteral("dashboard.content"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_offline = new OfflineBar(theme, this);
    m_offline->hide();
    column->addWidget(m_offline);
    m_header = new DashboardHeader(theme, this);
    column->addWidget(m_header);
    m_row = new QHBoxLayout;
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_memberHandle = new ResizeHandle(theme, timings, std::move(onMembersDrag), std::move(onMembersDragEnd), this);
    m_memberHandle->setObjectName(QStringLiteral("dashboard.membersHandle"));
    m_memberHandle->hide();
    m_row->addWidget(m_memberHandle);
    column->addLayout(m_row, 1);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void ContentArea::setOffline(bool offline)
{
    m_offline->setVisible(offline);
}

void ContentArea::setMainContent(QWidget *content)
{
    // Without this return, handing in the widget already shown would delete it and then insert the
    // dead pointer.
    if (m_main == content)
        return;
    delete m_main;
    m_main = content;
    if (m_main)
        m_row->insertWidget(0, m_main, 1);
}

void ContentArea::setMemberPanel(QWidget *panel, double width)
{
    // The same panel again only takes the new width; null deletes the old panel and hides the
    // handle.
    if (panel != m_memberPanel) {
        delete m_memberPanel;
        m_memberPanel = panel;
        if (m_memberPanel)
            m_row->addWidget(m_memberPanel);
    }
    m_memberHandle->setVisible(m_memberPanel != nullptr);
    if (m_memberPanel)
        m_memberPanel->setFixedWidth(int(width));
}

void ContentArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_theme.current().pageBackground);
}

} // namespace quenli::ui::dashboard
