#pragma once

#include <QString>

namespace quenli::providers {

/// The two users of a direct-message conversation (users ids).
struct DmPair {
    /// The signed-in user.
    QString userId;
    QString friendId;

    bool operator==(const DmPair &) const = default;
};

} // namespace quenli::providers
