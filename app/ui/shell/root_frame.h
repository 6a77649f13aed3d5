#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::shell {

class DesktopTitleBar;
class Router;
class RouterHolder;

/// Builds the page of one route. Pages navigate through the router they get.
using PageFactory = std::function<QWidget *(Router &router, QWidget *parent)>;

/// The screens behind the four routes; each may be replaced as screens arrive.
struct RouteTable {
    PageFactory loading;
    PageFactory login;
    PageFactory signup;
    PageFactory dashboard;
};

/// The top of the UI: the title bar, kept for the whole run, above the page
/// the current router shows. The theme's palette is applied here.
class RootFrame final : public QWidget {
    Q_OBJECT
public:
    RootFrame(RouterHolder &routes, RouteTable table, config::ThemeManager &theme, DesktopTitleBar *titleBar,
        QWidget *parent = nullptr);

    QWidget *currentPage() const { return m_page; }
    DesktopTitleBar *titleBar() const { return m_titleBar; }

private:
    void attach(Router *router);
    void showLocation(const QString &location);
    void applyTheme();

    RouterHolder &m_routes;
    RouteTable m_table;
    config::ThemeManager &m_theme;
    DesktopTitleBar *m_titleBar;
    QPointer<Router> m_router;
    QPointer<QWidget> m_page;
};

} // namespace quenli::ui::shell
