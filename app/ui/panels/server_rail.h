#pragma once

#include "models/server.h"

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::providers {
class ServerProviders;
class SocialProviders;
}

namespace quenli::ui::panels {

class RailButton;

/// The vertical rail of the user's servers, with the home entry on top.
/// Choosing a server clears the selected channel, then the selected friend,
/// then selects the server; the home entry clears all three.
class ServerRail final : public QWidget {
    Q_OBJECT
public:
    ServerRail(providers::ServerProviders &servers, providers::SocialProviders &social, config::ThemeManager &theme,
        QWidget *parent = nullptr);

    static constexpr int kWidth = 72;

    void chooseServer(const QString &serverId);
    void chooseHome();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showServers(const QList<models::Server> &servers);
    void showSelection();

    providers::ServerProviders &m_servers;
    providers::SocialProviders &m_social;
    config::ThemeManager &m_theme;
    QVBoxLayout *m_list;
    RailButton *m_home;
    QList<RailButton *> m_buttons;
};

} // namespace quenli::ui::panels
