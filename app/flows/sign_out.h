#pragma once

#include <QCoroTask>

namespace quenli::module {
class BackendSession;
}

namespace quenli::flows {

/// Logs the user out: removes the push subscriptions, writes "offline",
/// clears the server and channel selection and the user cache, then ends the
/// sign-in, after which the routes lead to "/login". A failed sign-out
/// reaches the caller with the selection and the cache already cleared.
[[nodiscard]] QCoro::Task<> logOut(module::BackendSession &backend);

} // namespace quenli::flows
