#pragma once

#include "flows/composer_drafts.h"
#include "flows/composer_flow.h"
#include "ui/panels/panel_deps.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quenli::platform {
struct FileDialogs;
}

namespace quenli::providers {
class ExtensionProviders;
}

namespace quenli::ui::messages {
class Composer;
}

namespace quenli::ui::dashboard {

/// The two steps of a send in one kind of conversation: checking and shaping
/// it, then uploading its files and posting it.
struct SendSteps {
    std::function<std::optional<flows::SendJob>(QString trimmed, QList<flows::PendingFile> files)> prepare;
    std::function<QCoro::Task<>(flows::SendJob job, flows::UploadProgress progress)> deliver;
};

/// What the composers reach besides the panels' holders.
struct ComposerDeps {
    SendSteps channelSend;
    SendSteps directSend;
    /// The slash commands of the selected server.
    providers::ExtensionProviders &extensions;
    /// The platform's file dialogs; without them nothing can be attached.
    platform::FileDialogs *files = nullptr;
    /// What every conversation holds unsent, kept while the dashboard lives.
    std::shared_ptr<flows::ComposerDrafts> drafts = std::make_shared<flows::ComposerDrafts>();
};

/// The composer of the open text channel, over its channel, rights,
/// answered message, members and the server's slash commands. It shows the
/// channel's draft, the answered message included.
messages::Composer *makeChannelComposer(panels::PanelDeps deps, ComposerDeps composer, QWidget *parent = nullptr);
/// The composer of the open direct-message conversation.
messages::Composer *makeDmComposer(panels::PanelDeps deps, ComposerDeps composer, QWidget *parent = nullptr);

} // namespace quenli::ui::dashboard
