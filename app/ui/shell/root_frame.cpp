#include "ui/shell/root_frame.h"

#include "ui/kit/chrome_style.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/shell/desktop_title_bar.h"
#include "ui/shell/router_holder.h"

#include "config/theme_manager.h"

#include <QApplication>
#include <QVBoxLayout>

namespace quenli::ui::shell {

RootFrame::RootFrame(
    RouterHolder &routes, RouteTable table, config::ThemeManager &theme, DesktopTitleBar *titleBar, QWidget *parent)
    : QWidget(parent)
    , m_routes(routes)
    , m_table(std::move(table))
    , m_theme(theme)
    , m_titleBar(titleBar)
{
    setObjectName(QStringLiteral("root"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_titleBar->setParent(this);
    column->addWidget(m_titleBar);
    // The root host outlives every page, so a message outlives its view.
    auto *snacks = new kit::SnackBarHost(this, m_theme);
    snacks->setObjectName(kit::SnackBarHost::kRootName);

    connect(&m_theme, &config::ThemeManager::themeChanged, this, &RootFrame::applyTheme);
    applyTheme();
    connect(&m_routes, &RouterHolder::routerReplaced, this, &RootFrame::attach);
    attach(&m_routes.router());
}

void RootFrame::attach(Router *router)
{
    if (m_router)
        disconnect(m_router, nullptr, this, nullptr);
    m_router = router;
    connect(router, &Router::locationChanged, this, &RootFrame::showLocation);
    showLocation(router->location());
}

void RootFrame::showLocation(const QString &location)
{
    const PageFactory &make = location == QLatin1String(Router::kLoading) ? m_table.loading
        : location == QLatin1String(Router::kLogin)                       ? m_table.login
        : location == QLatin1String(Router::kSignup)                      ? m_table.signup
                                                                          : m_table.dashboard;
    QWidget *page = make(*m_router, this);
    // Later: the old page may be the one whose button asked for this navigation.
    if (m_page) {
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = page;
    static_cast<QVBoxLayout *>(layout())->addWidget(page, 1);
    page->show();
}

void RootFrame::applyTheme()
{
    const config::Theme &theme = m_theme.current();
    // In the colours it heads to, before the palette change that repaints every widget.
    kit::ChromeStyle::installed().setTheme(m_theme.target());
    // Pop-ups and widgets with a style sheet take the application's palette,
    // not their parent's: the theme must be the application's too.
    QApplication::setPalette(theme.palette());
    setPalette(theme.palette());
    QFont f = font();
    f.setFamilies({ theme.fontFamily, QStringLiteral("sans-serif") });
    setFont(f);
}

} // namespace quenli::ui::shell
