#pragma once

#include "ui/panels/panel_deps.h"

#include <QWidget>

namespace quenli::ui::messages {

class ConversationView;

/// The open channel's messages over the channel message holder, the
/// reactions, the user cache and the new-messages line ("messageList").
ConversationView *makeChannelConversation(panels::PanelDeps deps, QWidget *parent = nullptr);
/// The open direct-message conversation's, the same way ("dmMessageList").
ConversationView *makeDmConversation(panels::PanelDeps deps, QWidget *parent = nullptr);

/// Opens an http or https address through the desktop; any other is refused.
bool openLinkThroughDesktop(const QString &address);

} // namespace quenli::ui::messages
