#pragma once

#include <QObject>
#include <QString>

namespace quenli::ui::shell {

/// The authentication facts the routes are chosen from.
struct AuthRouteState {
    bool loading = true;
    bool authenticated = false;
    bool operator==(const AuthRouteState &) const = default;
};

/// The route table: "/loading", "/login", "/signup" and "/" (the dashboard).
/// One router serves one authentication state; it starts at "/" and every
/// navigation passes the redirect first.
class Router final : public QObject {
    Q_OBJECT
public:
    static constexpr auto kLoading = "/loading";
    static constexpr auto kLogin = "/login";
    static constexpr auto kSignup = "/signup";
    static constexpr auto kDashboard = "/";

    explicit Router(AuthRouteState state, QObject *parent = nullptr);

    /// Where a navigation to `location` ends; paths outside the table count as "/".
    static QString redirect(bool loading, bool authenticated, const QString &location);

    AuthRouteState state() const { return m_state; }
    QString location() const { return m_location; }
    void go(const QString &path);

signals:
    void locationChanged(const QString &location);

private:
    AuthRouteState m_state;
    QString m_location;
};

} // namespace quenli::ui::shell
