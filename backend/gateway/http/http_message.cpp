/*
 * Fills and searches the request and response structs. setTarget splits a request target into raw
 * path, decoded path and query items, passing the pieces through percentDecode, and queryValue and
 * hasQuery then search those decoded items. Header lookups walk the list in order and ignore case,
 * while setHeader replaces an entry in place, and json and empty build ready-made responses.
 */
#include "gateway/http/http_message.h"

namespace quenli::gateway::http {

namespace {

// Stops at the first match, so later headers of the same name are not seen. An empty result can
// mean a missing header or an empty value.
QByteArray findHeader(const HeaderList &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Negative, so that percentDecode can tell a bad digit from the digit 0.
    return -1;
}

} // namespace

// Makes a single pass, so an escape is not decoded twice: "%2541" gives "%41", not "A".
QString percentDecode(QByteArrayView text, bool plusIsSpace)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must lie inside the text. A cut-off "%4" at the end, or a bad escape such as
        // "%zz", is copied as it stands.
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // For "%2F" this is 2 * 16 + 15 = 47, the slash.
                out.append(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.append(plusIsSpace && c == '+' ? ' ' : c);
    }
    // UTF-8 is read only once the bytes are joined, because one character may span several
    // escapes, as in "%C3%A9".
    return QString::fromUtf8(out);
}

QByteArray HttpRequest::header(QByteArrayView name) const
{
    return findHeader(headers, name);
}

// Tells a missing header from an empty one, which header() cannot.
bool HttpRequest::hasHeader(QByteArrayView name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Keys are matched in decoded form and, unlike header names, with case.
QString HttpRequest::queryValue(QStringView key) const
{
    for (const auto &[name, value] : query) {
        if (name == key)
            return value;
    }
    return {};
}

bool HttpRequest::hasQuery(QStringView key) const
{
    for (const auto &item : query) {
        if (item.first == key)
            return true;
    }
    return false;
}

void HttpRequest::setTarget(const QByteArray &requestTarget)
{
    target = requestTarget;
    const qsizetype mark = requestTarget.indexOf('?');
    rawPath = mark < 0 ? requestTarget : requestTarget.left(mark);
    path = percentDecode(rawPath, false);
    // Items of an earlier target must not survive, even when the new one has no query.
    query.clear();
    if (mark < 0)
        return;
    // Split first, decode after: an escaped "&" or "=" stays inside its name or value. "/a?x=1&&y"
    // gives x with "1" and y with an empty value; the empty item between is skipped.
    QByteArrayView rest = QByteArrayView(requestTarget).sliced(mark + 1);
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf('&');
        const QByteArrayView item = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        if (item.isEmpty())
            continue;
        // Only the first "=" separates, so "a=b=c" has the value "b=c".
        const qsizetype eq = item.indexOf('=');
        const QByteArrayView name = eq < 0 ? item : item.first(eq);
        const QByteArrayView value = eq < 0 ? QByteArrayView() : item.sliced(eq + 1);
        query.append({ percentDecode(name, true), percentDecode(value, true) });
    }
}

// Overwrites the first entry of that name, keeping its position and spelling, or appends a new
// one. The returned reference allows chained calls.
HttpResponse &HttpResponse::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return *this;
        }
    }
    headers.append({ name, value });
    return *this;
}

QByteArray HttpResponse::header(QByteArrayView name) const
{
    return findHeader(headers, name);
}

// The body is taken as given; it is not checked to be JSON.
HttpResponse HttpResponse::json(int status, const QByteArray &body)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    response.setHeader("Content-Type", "application/json; charset=utf-8");
    return response;
}

HttpResponse HttpResponse::json(int status, const QJsonDocument &document)
{
    return json(status, document.toJson(QJsonDocument::Compact));
}

HttpResponse HttpResponse::empty(int status)
{
    HttpResponse response;
    response.status = status;
    return response;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 300:
        return "Multiple Choices";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    // Codes not listed still get a non-empty phrase.
    default:
        return "Status";
    }
}

} // namespace quenli::gateway::http
