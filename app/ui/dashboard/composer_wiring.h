#pragma once

#include "ui/panels/panel_deps.h"

#include <QWidget>

#include <memory>

namespace quenli::module {
class BackendSession;
}

namespace quenli::platform {
struct FileDialogs;
}

namespace quenli::flows {
class UploadStamps;
}

namespace quenli::ui::messages {
class Composer;
}

namespace quenli::ui::dashboard {

/// What the composers reach besides the panels' holders.
struct ComposerDeps {
    module::BackendSession &backend;
    /// The platform's file dialogs; without them nothing can be attached.
    platform::FileDialogs *files = nullptr;
    /// Shared by both composers, so no two files get one object name.
    std::shared_ptr<flows::UploadStamps> stamps;
};

/// The composer of the open text channel, over its channel, rights,
/// answered message, members and the server's slash commands.
messages::Composer *makeChannelComposer(panels::PanelDeps deps, ComposerDeps composer, QWidget *parent = nullptr);
/// The composer of the open direct-message conversation.
messages::Composer *makeDmComposer(panels::PanelDeps deps, ComposerDeps composer, QWidget *parent = nullptr);

} // namespace quenli::ui::dashboard
