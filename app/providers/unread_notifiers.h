#pragma once

#include "core/utc_time.h"
#include "state/notifier.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::services {
class UnreadService;
}

namespace quenli::providers {

/// A set of ids the user has not read, loaded once per signed-in user record
/// and then kept current by the dashboard. Both operations are local only:
/// the read marks on the backend are written through UnreadService.
class UnreadSetNotifier : public state::Notifier<QSet<QString>> {
public:
    using Load = std::function<QCoro::Task<QSet<QString>>(QString userId)>;

    /// Starts `load` at once when signed in; its failure goes to `zone` and leaves the set empty.
    UnreadSetNotifier(Load load, core::ErrorZone &zone, std::optional<QString> userId);

    /// Publishes a copy without the id (an equal one when it was not there).
    void markRead(const QString &id);
    /// Publishes a copy with the id.
    void markUnread(const QString &id);
    /// Loads the set again, as after changes the client may have missed;
    /// nothing when signed out. Its failure reaches the caller and keeps the set.
    [[nodiscard]] QCoro::Task<> refresh();

private:
    [[nodiscard]] static QCoro::Task<> run(UnreadSetNotifier *self, Load load, QString userId);

    Load m_load;
    std::optional<QString> m_userId;
};

/// Holds `unreadChannelsProvider`: channels with unread messages.
class UnreadChannelsNotifier : public UnreadSetNotifier {
public:
    UnreadChannelsNotifier(services::UnreadService &service, core::ErrorZone &zone, std::optional<QString> userId);
};

/// Holds `unreadDmsProvider`: friends whose direct messages are unread.
class UnreadDmsNotifier : public UnreadSetNotifier {
public:
    UnreadDmsNotifier(services::UnreadService &service, core::ErrorZone &zone, std::optional<QString> userId);
};

/// Friend id to the time of the last direct message with that friend.
using DmActivity = QHash<QString, core::UtcTime>;

/// Holds `dmLastActivityProvider`, loaded once per signed-in user record.
class DmLastActivityNotifier : public state::Notifier<DmActivity> {
public:
    DmLastActivityNotifier(services::UnreadService &service, core::ErrorZone &zone, std::optional<QString> userId);

    /// Only moves a friend's time forward: an older or equal time changes nothing.
    void updateActivity(const QString &friendId, core::UtcTime time);

private:
    [[nodiscard]] QCoro::Task<> load(QString userId);

    services::UnreadService &m_service;
};

} // namespace quenli::providers
