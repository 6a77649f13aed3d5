#pragma once

#include "supabase/supabase_client.h"

#include <QCoroTask>
#include <QProcessEnvironment>

namespace quenli::providers {

/// The backend the client talks to: the build's settings, replaced by
/// QUENLI_BACKEND_URL and QUENLI_ANON_KEY when the environment sets them.
supabase::ClientOptions backendClientOptions(
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

/// Restores the stored session before the first screen is shown; its
/// recovery, when expired, goes on in the background. Calling it again does nothing.
[[nodiscard]] QCoro::Task<> initializeBackendClient(supabase::SupabaseClient &client);

} // namespace quenli::providers
