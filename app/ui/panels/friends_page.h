#pragma once

#include "ui/panels/panel_deps.h"

#include <QSet>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace quenli::ui::panels {

/// The home view's content: the signed-in user's friends with their
/// presence; choosing one opens the conversation with them.
class FriendsPage final : public QWidget {
    Q_OBJECT
public:
    explicit FriendsPage(PanelDeps deps, QWidget *parent = nullptr);

    void openConversation(const QString &friendId);

private:
    void rebuild();

    PanelDeps m_deps;
    QLabel *m_heading;
    QLabel *m_empty;
    QVBoxLayout *m_list;
    QSet<QString> m_asked;
    bool m_rebuildQueued = false;
};

} // namespace quenli::ui::panels
