#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QList>
#include <QString>

#include <utility>

namespace quenli::gateway::http {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

/// One parsed HTTP/1.1 request. Header names are lower case; query items are
/// percent-decoded with '+' read as a space, in the order they came.
struct HttpRequest {
    QByteArray method; // upper case: GET, POST, ...
    QByteArray target; // the request target as sent
    QByteArray rawPath; // the path, still percent-encoded
    QString path; // the path, percent-decoded
    QList<std::pair<QString, QString>> query;
    HeaderList headers;
    QByteArray body;
    QHostAddress peer;
    // The head alone, asked about before the body is read (HttpLimits::
    // admitHeads): answer 100 to let the body come, anything else refuses.
    bool admission = false;

    // Set by the router: what follows the matched prefix ("/users" for
    // "/rest/v1/users"), raw and decoded. Decode segment by segment from
    // rawSubPath when a decoded "/" must not split a name.
    QByteArray rawSubPath;
    QString subPath;

    QByteArray header(QByteArrayView name) const; // first value, or empty
    bool hasHeader(QByteArrayView name) const;
    QString queryValue(QStringView key) const; // first value, or a null string
    bool hasQuery(QStringView key) const;

    /// Splits a target into path and query and decodes both.
    void setTarget(const QByteArray &requestTarget);
};

struct HttpResponse {
    int status = 200;
    HeaderList headers;
    QByteArray body;

    HttpResponse &setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(QByteArrayView name) const;

    static HttpResponse json(int status, const QByteArray &body);
    static HttpResponse json(int status, const QJsonDocument &document);
    static HttpResponse empty(int status);
};

/// The reason phrase of a status code ("Not Found").
QByteArray reasonPhrase(int status);

/// Percent-decodes `text`; with `plusIsSpace`, '+' becomes ' ' (query strings).
QString percentDecode(QByteArrayView text, bool plusIsSpace);

} // namespace quenli::gateway::http
