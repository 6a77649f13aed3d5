#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::module {
class BackendSession;
}

namespace quenli::flows {

/// What every part of a screen's flow reaches, by reference.
struct FlowContext {
    module::BackendSession &backend;
    core::ErrorZone &zone;
    /// users.id of the signed-in user, none when signed out.
    std::function<std::optional<QString>()> ownId;
};

} // namespace quenli::flows
