#pragma once

#include "models/user.h"

#include <optional>

namespace quenli::ui::panels {

/// A friend as the home lists show them: the id, and the profile once cached.
struct FriendEntry {
    QString id;
    std::optional<models::User> user;
    bool operator==(const FriendEntry &) const = default;
};

} // namespace quenli::ui::panels
