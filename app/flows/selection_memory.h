#pragma once

#include "flows/dashboard_persistence.h"
#include "flows/flow_context.h"

#include <QObject>
#include <QString>

#include <optional>

namespace quenli::core {
class Preferences;
}

namespace quenli::flows {

/// The main screen's selection across runs and servers: restored at
/// creation, stored on change, the channel last open per server, and the
/// automatic choice of a server and channel when none is selected. The
/// selection itself lives in the backend's cells.
class SelectionMemory final : public QObject {
public:
    SelectionMemory(FlowContext context, core::Preferences &preferences, QObject *parent = nullptr);

    /// Sets the stored server with its channel, or else the stored friend, into the cells.
    void restore();
    /// Chooses after the change that asked for it has reached everyone.
    void scheduleAutoSelect();
    void onServerChanged(const std::optional<QString> &previous, const std::optional<QString> &next);
    /// After the conversation was entered: stores the new selection.
    void onChannelSelected(const std::optional<QString> &next);
    void onFriendSelected(const std::optional<QString> &next);
    /// Returning to `serverId` later opens `channelId` again.
    void remember(const QString &serverId, const QString &channelId);

    /// Server id to the channel last open in it.
    const ServerChannelMap &serverChannelMap() const { return m_serverChannelMap; }
    bool restoredSelection() const { return m_restoredSelection; }
    bool autoSelectDone() const { return m_autoSelectDone; }

private:
    void autoSelect();
    /// A restored server or channel the loaded lists lack gives way to the automatic choice.
    void dropVanishedRestore();
    void storeServerChannelMap();

    FlowContext m_context;
    core::Preferences &m_preferences;
    ServerChannelMap m_serverChannelMap;
    bool m_restoredSelection = false;
    bool m_autoSelectDone = false;
    bool m_autoSelectScheduled = false;
    /// Restored, not yet seen in the loaded server and channel lists.
    std::optional<QString> m_unconfirmedServer;
    std::optional<QString> m_unconfirmedChannel;
};

} // namespace quenli::flows
