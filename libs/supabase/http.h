#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>

namespace quenli::supabase {

/// Header list that keeps order and compares names case-insensitively.
class HttpHeaders {
public:
    bool contains(const QByteArray &name) const;
    /// The first value of `name`, or empty.
    QByteArray value(const QByteArray &name) const;
    /// Replaces every value of `name`.
    void set(const QByteArray &name, const QByteArray &value);
    /// Sets `name` only when it is not there yet.
    void setDefault(const QByteArray &name, const QByteArray &value);
    const QList<QPair<QByteArray, QByteArray>> &list() const { return m_list; }

private:
    QList<QPair<QByteArray, QByteArray>> m_list;
};

/// One request to the backend, fully formed: the query is already encoded.
struct HttpRequest {
    /// How the transport's deadline applies: an ordinary request must end
    /// within it; an upload, however long, only while something moves.
    enum class Deadline { Total, Progress };

    QByteArray method;
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    Deadline deadline = Deadline::Total;
    /// When set, in place of the transport's own deadline.
    std::chrono::milliseconds timeout { 0 };
};

/// The answer to a request that reached the server (any status).
struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    bool ok() const { return status >= 200 && status < 300; }
};

/// What a request observer sees: enough for tests to assert which requests
/// were (not) sent, without headers (they hold credentials).
struct RequestRecord {
    QString method;
    QString path;
    QString query; // encoded, as sent
    QByteArray body;
};

} // namespace quenli::supabase
