#pragma once

#include "gateway/request_auth.h"

#include <QByteArrayView>
#include <QString>

namespace quenli::gateway::realtime {

/// A token checked for the live feed: a connection's API key, a join's
/// access_token or a later "access_token" message.
struct TokenCheck {
    bool ok = false;
    QString message; // why not, in the live feed's own words
    Caller caller;
    qint64 expiresAt = 0; // "exp", seconds since the epoch
};

/// Verifies `token` and asks for the claims the feed needs ("role", "exp").
TokenCheck checkToken(const RequestAuth &auth, QByteArrayView token);

} // namespace quenli::gateway::realtime
