#pragma once

#include "core/clock.h"
#include "gated_transport.h"
#include "services/message_service.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "support/coro_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quenli::testing {

/// A client whose requests wait for the test's answers, and its message service.
struct GatedClient {
    GatedClient()
        : clock(core::UtcTime::fromMicroseconds(1'767'225'600'000'000))
        , client(supabase::ClientOptions { QUrl(QStringLiteral("https://abcd.example.co")), QStringLiteral("anon") },
              transport, secrets, clock)
        , service(client)
    {
    }

    GatedTransport transport;
    supabase::InMemorySecretStore secrets;
    core::ManualClock clock;
    supabase::SupabaseClient client;
    services::MessageService service;
};

inline core::UtcTime at(qint64 n)
{
    // One microsecond apart: a cursor that kept only milliseconds would tie them.
    return core::UtcTime::fromMicroseconds(1'767'225'600'000'000 + n);
}

/// Channel message "<channel>-<n>" of user "u<n % 3>", written at at(n).
inline QJsonObject messageRow(const QString &channel, int n, const QString &content = QStringLiteral("hi"))
{
    QJsonObject row;
    row.insert(QLatin1String("id"), channel + QLatin1Char('-') + QString::number(n));
    row.insert(QLatin1String("channel_id"), channel);
    row.insert(QLatin1String("user_id"), QStringLiteral("u") + QString::number(n % 3));
    row.insert(QLatin1String("content"), content);
    row.insert(QLatin1String("attachments"), QJsonValue::Null);
    row.insert(QLatin1String("created_at"), at(n).toIso());
    return row;
}

/// Messages `newest` down to `oldest` of a channel, as a page comes: newest first.
inline QByteArray page(const QString &channel, int newest, int oldest)
{
    QJsonArray rows;
    for (int n = newest; n >= oldest; --n)
        rows.append(messageRow(channel, n));
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

inline QByteArray json(const QJsonArray &rows)
{
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

template <class M> QStringList idsOf(const QList<M> &messages)
{
    QStringList ids;
    for (const M &message : messages)
        ids.append(message.id);
    return ids;
}

/// "<channel>-<from>" up to "<channel>-<to>", oldest first.
inline QStringList range(const QString &channel, int from, int to)
{
    QStringList ids;
    for (int n = from; n <= to; ++n)
        ids.append(channel + QLatin1Char('-') + QString::number(n));
    return ids;
}

/// Runs the test body's task and turns an escaped exception into a failure.
#define QUENLI_RUN(task)                                                                                               \
    do {                                                                                                               \
        try {                                                                                                          \
            ::quenli::testing::runTask(task);                                                                          \
        } catch (...) {                                                                                                \
            QFAIL(qPrintable(::quenli::core::describeException(std::current_exception())));                            \
        }                                                                                                              \
    } while (false)

inline models::Message message(const QString &channel, int n, const QString &content = QStringLiteral("hi"))
{
    return models::Message::fromJson(messageRow(channel, n, content));
}

} // namespace quenli::testing
