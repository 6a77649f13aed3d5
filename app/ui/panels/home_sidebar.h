#pragma once

#include "ui/panels/panel_deps.h"

#include <QSet>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace quenli::ui::panels {

class PanelRow;

/// The sidebar of the home view: the friends entry and one entry per
/// direct-message conversation (accepted friends, most recent first).
class HomeSidebar final : public QWidget {
    Q_OBJECT
public:
    HomeSidebar(PanelDeps deps, std::function<void()> onNavigate, QWidget *parent = nullptr);

    /// Clears the selected channel, selects the friend, then navigates.
    void chooseConversation(const QString &friendId);
    /// Clears the selected friend and channel, then navigates.
    void chooseFriends();

private:
    void rebuild();
    void showSelection();
    QStringList conversationOrder() const;

    PanelDeps m_deps;
    std::function<void()> m_onNavigate;
    PanelRow *m_friends;
    QVBoxLayout *m_list;
    QList<PanelRow *> m_rows;
    QSet<QString> m_asked;
    bool m_rebuildQueued = false;
};

} // namespace quenli::ui::panels
