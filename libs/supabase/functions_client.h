#pragma once

#include "supabase/http.h"

#include <QCoroTask>

#include <QJsonValue>
#include <QString>

namespace quenli::supabase {

class SupabaseClient;

/// A function's answer with a 2xx status.
struct FunctionResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    /// The body as JSON (null when it is not JSON).
    QJsonValue json() const;
};

struct InvokeOptions {
    QByteArray method = "POST";
    /// Sent as given; "apikey" and "Authorization" here replace the client's.
    HttpHeaders headers;
};

/// Server functions. A non-2xx answer, or a failure of the platform relay,
/// is core::FunctionError with the status and the body.
class FunctionsClient {
public:
    explicit FunctionsClient(SupabaseClient &client)
        : m_client(client)
    {
    }

    /// Invokes `name` with `body` as JSON (an undefined body sends none).
    [[nodiscard]] QCoro::Task<FunctionResponse> invoke(
        QString name, QJsonValue body = QJsonValue::Undefined, InvokeOptions options = {});

private:
    SupabaseClient &m_client;
};

} // namespace quenli::supabase
