#pragma once

#include "ui/panels/panel_deps.h"

#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace quenli::ui::panels {

class HomeSidebar;
class PanelRow;

/// The left sidebar: the selected server's visible channels under their
/// categories, or, with no server selected, the home sidebar. `onNavigate`
/// runs after the user has chosen a channel or a conversation.
class ChannelSidebar final : public QWidget {
    Q_OBJECT
public:
    ChannelSidebar(PanelDeps deps, std::function<void()> onNavigate = {}, QWidget *parent = nullptr);

    void chooseChannel(const QString &channelId);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void showSelection();

    PanelDeps m_deps;
    std::function<void()> m_onNavigate;
    QLabel *m_title;
    QWidget *m_channels;
    QVBoxLayout *m_list;
    HomeSidebar *m_home;
    QList<PanelRow *> m_rows;
    bool m_rebuildQueued = false;
};

} // namespace quenli::ui::panels
