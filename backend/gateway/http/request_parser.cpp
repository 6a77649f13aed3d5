/*
 * Turns the bytes of a request into a parsed head and a body. parseRequestHead fills the request,
 * framingOf then decides from its headers how the body is delimited, and ChunkedBodyDecoder
 * unpacks a chunked one. The decoder keeps its step and the bytes left of the current chunk
 * between calls, so the same buffer and body must be passed again as more data arrives. Malformed
 * input is reported through return values.
 */
#include "gateway/http/request_parser.h"

#include <algorithm>
#include <optional>

namespace quenli::gateway::http {

namespace {

// RFC 9110 section 5.6.2: a field name is a token, with nothing between it and
// the colon (whitespace there once let two parsers read one head apart).
bool isToken(QByteArrayView name)
{
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && !QByteArrayView("!#$%&'*+-.^_`|~").contains(c))
            return false;
    }
    return true;
}

// Every value of a header that may be sent as a list, split at commas.
QList<QByteArray> listValues(const HttpRequest &head, QByteArrayView name)
{
    // Names are compared exactly, so they must already be lower case, as parseRequestHead leaves
    // them. A header with an empty value still yields one empty item.
    QList<QByteArray> items;
    for (const auto &[key, value] : head.headers) {
        if (key != name)
            continue;
        for (const QByteArray &item : value.split(','))
            items.append(item.trimmed());
    }
    return items;
}

} // namespace

bool parseRequestHead(const QByteArray &head, HttpRequest &request, bool &http10)
{
    // Walked as views: only the method, the target and each header's name
    // and value are copied out.
    QByteArrayView rest(head);
    bool more = true;
    const auto nextLine = [&rest, &more] {
        const qsizetype end = rest.indexOf('\n');
        const QByteArrayView line = end < 0 ? rest : rest.first(end);
        // The last line may lack a newline; it is still returned, and the loop below ends after
        // it.
        more = end >= 0;
        rest = more ? rest.sliced(end + 1) : QByteArrayView();
        return line;
    };
    // Exactly three parts, one space between each.
    const QByteArrayView requestLine = nextLine().trimmed();
    // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is 6 - 3 - 1 = 2 bytes long. A
    // doubled space makes a third one and is refused.
    const qsizetype first = requestLine.indexOf(' ');
    const qsizetype second = first < 0 ? -1 : requestLine.indexOf(' ', first + 1);
    if (second < 0 || requestLine.indexOf(' ', second + 1) >= 0)
        return false;
    const QByteArrayView method = requestLine.first(first);
    const QByteArrayView target = requestLine.sliced(first + 1, second - first - 1);
    const QByteArrayView version = requestLine.sliced(second + 1);
    if (!version.startsWith("HTTP/1.") || method.isEmpty() || !target.startsWith('/'))
        return false;
    // From here on a false return leaves the request partly filled. Headers are appended, not
    // replaced, so the caller should pass a fresh request.
    request.method = method.toByteArray().toUpper();
    request.setTarget(target.toByteArray());
    http10 = version == "HTTP/1.0";
    while (more) {
        QByteArrayView line = nextLine();
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // The first colon separates, so "Host: a:80" keeps "a:80" as its value.
        const qsizetype colon = line.indexOf(':');
        // A line folded onto the one before starts with whitespace: not a name.
        if (colon <= 0 || !isToken(line.first(colon)))
            return false;
        request.headers.append(
            { line.first(colon).toByteArray().toLower(), line.sliced(colon + 1).trimmed().toByteArray() });
    }
    return true;
}

BodyFraming framingOf(const HttpRequest &head)
{
    BodyFraming framing;
    const auto invalid = [&framing](const char *why) {
        framing.kind = BodyFraming::Kind::Invalid;
        framing.error = why;
        return framing;
    };
    const bool hasLength = head.hasHeader("content-length");
    if (head.hasHeader("transfer-encoding")) {
        // With both headers present the body's end would be ambiguous, so neither is given
        // priority.
        if (hasLength)
            return invalid("Content-Length together with Transfer-Encoding");
        const QList<QByteArray> codings = listValues(head, "transfer-encoding");
        // "gzip, chunked" makes two items and is refused, since the decoder only removes chunking.
        if (codings.size() != 1 || codings.first().compare("chunked", Qt::CaseInsensitive) != 0)
            return invalid("Unsupported transfer coding");
        framing.kind = BodyFraming::Kind::Chunked;
        return framing;
    }
    // With neither header the framing keeps its defaults.
    if (!hasLength)
        return framing;
    std::optional<qsizetype> length;
    for (const QByteArray &item : listValues(head, "content-length")) {
        // 1*DIGIT, short enough that it cannot overflow.
        const bool digits = !item.isEmpty() && item.size() <= 18
            && std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits)
            return invalid("Invalid Content-Length");
        const qsizetype value = item.toLongLong();
        // Repeats are accepted when they agree: "5, 5" is 5, while "5, 6" is refused.
        if (length && *length != value)
            return invalid("Conflicting Content-Length values");
        length = value;
    }
    framing.kind = BodyFraming::Kind::Length;
    // Always set here: the header exists, so the list had at least one item, and a bad item has
    // already returned.
    framing.length = *length;
    return framing;
}

// Consumes what it can from the front of the buffer and appends chunk data to the body.
// "4\r\nWiki\r\n0\r\n\r\n" passes through Size, Data, DataEnd, Size and Trailer, and leaves
// "Wiki".
ChunkedBodyDecoder::Status ChunkedBodyDecoder::decode(QByteArray &buffer, QByteArray &body)
{
    for (;;) {
        switch (m_step) {
        case Step::Size: {
            const qsizetype lineEnd = buffer.indexOf("\r\n");
            // Nothing is removed yet, so a size line split between reads is parsed whole next
            // time.
            if (lineEnd < 0)
                return Status::NeedMore;
            QByteArray sizeText = buffer.left(lineEnd);
            // A chunk extension is ignored: "1A;x=y" is read as hexadecimal 1A, 26 bytes.
            const qsizetype extension = sizeText.indexOf(';');
            if (extension >= 0)
                sizeText.truncate(extension);
            bool ok = false;
            const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return Status::Malformed;
            buffer.remove(0, lineEnd + 2);
            // Compared as what is left, so a size near the integer range cannot wrap the sum.
            if (size > m_maxBodyBytes - body.size())
                return Status::TooLarge;
            m_remaining = size;
            m_step = size == 0 ? Step::Trailer : Step::Data;
            break;
        }
        case Step::Data: {
            // With 5 bytes due and 3 in the buffer, 3 are moved and 2 stay due for the next call.
            const qsizetype take = qMin(m_remaining, buffer.size());
            body.append(buffer.left(take));
            buffer.remove(0, take);
            m_remaining -= take;
            if (m_remaining > 0)
                return Status::NeedMore;
            m_step = Step::DataEnd;
            break;
        }
        case Step::DataEnd:
            // One byte could be the first half of the line end, so it is too early to judge.
            if (buffer.size() < 2)
                return Status::NeedMore;
            if (!buffer.startsWith("\r\n"))
                return Status::Malformed;
            buffer.remove(0, 2);
            m_step = Step::Size;
            break;
        // Trailer lines are dropped unread, and the empty line ends the body. Bytes after it stay
        // in the buffer.
        case Step::Trailer: {
            const qsizetype lineEnd = buffer.indexOf("\r\n");
            if (lineEnd < 0)
                return Status::NeedMore;
            buffer.remove(0, lineEnd + 2);
            if (lineEnd == 0)
                return Status::Done;
            break;
        }
        }
    }
}

} // namespace quenli::gateway::http
