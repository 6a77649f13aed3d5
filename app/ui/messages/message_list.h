#pragma once

#include "ui/panels/panel_deps.h"

#include <QWidget>

namespace quenli::ui::messages {

class MessageRowsView;

/// The open channel's messages, oldest at the top: a simple list read from
/// the channel message holder and the user cache.
class MessageList final : public QWidget {
    Q_OBJECT
public:
    explicit MessageList(panels::PanelDeps deps, QWidget *parent = nullptr);

private:
    void rebuild();

    panels::PanelDeps m_deps;
    MessageRowsView *m_view;
    bool m_rebuildQueued = false;
};

/// The open direct-message conversation's messages, the same way.
class DmMessageList final : public QWidget {
    Q_OBJECT
public:
    explicit DmMessageList(panels::PanelDeps deps, QWidget *parent = nullptr);

private:
    void rebuild();

    panels::PanelDeps m_deps;
    MessageRowsView *m_view;
    bool m_rebuildQueued = false;
};

} // namespace quenli::ui::messages
