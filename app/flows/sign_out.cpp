/*
 * Runs the sign-out as one coroutine: the steps that need the user's id come first, and the
 * sign-in itself ends last.
 */
#include "flows/sign_out.h"

#include "module/backend_session.h"

namespace quenli::flows {

QCoro::Task<> logOut(module::BackendSession &backend)
{
    const std::shared_ptr<const models::User> current = backend.auth().currentUserProvider.read();
    if (current) {
        // Taken before the first await, so both calls below act on the same user.
        const QString userId = current->id;
        co_await backend.push().cleanup(userId);
        co_await backend.presence().presenceServiceProvider.get().untrack(userId);
    }
    backend.servers().selectedServerIdProvider.set(std::nullopt);
    backend.servers().selectedChannelIdProvider.set(std::nullopt);
    backend.auth().userCacheProvider.get().clear();
    co_await backend.auth().authServiceProvider.get().signOut();
}

} // namespace quenli::flows
