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
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return false;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return false;
    request.method = requestLine[0].toUpper();
    if (request.method.isEmpty() || !requestLine[1].startsWith('/'))
        return false;
    request.setTarget(requestLine[1]);
    http10 = requestLine[2] == "HTTP/1.0";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // A line folded onto the one before starts with whitespace: not a name.
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)))
            return false;
        request.headers.append({ line.left(colon).toLower(), line.mid(colon + 1).trimmed() });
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
        if (hasLength)
            return invalid("Content-Length together with Transfer-Encoding");
        const QList<QByteArray> codings = listValues(head, "transfer-encoding");
        if (codings.size() != 1 || codings.first().compare("chunked", Qt::CaseInsensitive) != 0)
            return invalid("Unsupported transfer coding");
        framing.kind = BodyFraming::Kind::Chunked;
        return framing;
    }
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
        if (length && *length != value)
            return invalid("Conflicting Content-Length values");
        length = value;
    }
    framing.kind = BodyFraming::Kind::Length;
    framing.length = *length;
    return framing;
}

ChunkedBodyDecoder::Status ChunkedBodyDecoder::decode(QByteArray &buffer, QByteArray &body)
{
    for (;;) {
        switch (m_step) {
        case Step::Size: {
            const qsizetype lineEnd = buffer.indexOf("\r\n");
            if (lineEnd < 0)
                return Status::NeedMore;
            QByteArray sizeText = buffer.left(lineEnd);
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
            if (buffer.size() < 2)
                return Status::NeedMore;
            if (!buffer.startsWith("\r\n"))
                return Status::Malformed;
            buffer.remove(0, 2);
            m_step = Step::Size;
            break;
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
