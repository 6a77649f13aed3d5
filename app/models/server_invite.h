#pragma once

#include "core/utc_time.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quenli::models {

/// One row of "server_invites". Read only: invites are written field by field.
struct ServerInvite {
    QString id;
    QString serverId;
    /// Eight characters.
    QString code;
    /// None: never expires.
    std::optional<core::UtcTime> expiresAt;
    /// Set for an invite addressed to one user; none for a general invite.
    std::optional<QString> recipientId;

    /// Also requires "created_by" (text) and "created_at" (time) without keeping them.
    static ServerInvite fromJson(const QJsonObject &row);

    /// Strictly after the expiry; an invite that expires at `now` is still valid.
    bool isExpired(core::UtcTime now) const { return expiresAt && now > *expiresAt; }
    bool isExpired() const;
    bool isValid(core::UtcTime now) const { return !isExpired(now); }
    bool isValid() const { return !isExpired(); }

    bool operator==(const ServerInvite &) const = default;
};

} // namespace quenli::models
