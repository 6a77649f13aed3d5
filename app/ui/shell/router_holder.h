#pragma once

#include "ui/shell/router.h"

#include <QObject>

#include <functional>
#include <memory>

namespace quenli::ui::shell {

/// Holds the router of the current authentication state. When the sources
/// report a change, the state is read again once the current event-loop turn
/// ends; only a state that really differs replaces the router, so a token
/// refresh that leaves the user signed in keeps the pages as they are.
class RouterHolder final : public QObject {
    Q_OBJECT
public:
    explicit RouterHolder(std::function<AuthRouteState()> read, QObject *parent = nullptr);
    ~RouterHolder() override;

    Router &router() { return *m_router; }

    /// Called whenever one of the sources publishes; cheap and coalesced.
    void sourcesChanged();

signals:
    void routerReplaced(quenli::ui::shell::Router *router);

private:
    void recheck();

    std::function<AuthRouteState()> m_read;
    std::unique_ptr<Router> m_router;
    bool m_scheduled = false;
};

} // namespace quenli::ui::shell
