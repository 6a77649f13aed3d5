#pragma once

#include "gateway/http/http_message.h"

#include <QByteArray>

namespace quenli::gateway::http {

/// Parses a request head (the request line and header lines, without the
/// blank line that ends it) into `request`; false when it is malformed.
bool parseRequestHead(const QByteArray &head, HttpRequest &request, bool &http10);

/// How a request's body is delimited, read from its head (RFC 9112 section
/// 6): by Content-Length, by the chunked coding, or not at all. A head that
/// leaves it in doubt (both headers, lengths that differ, a coding other than
/// chunked) is Invalid: answered 400 and the connection closed, since what
/// follows cannot be told apart from the next request.
struct BodyFraming {
    enum class Kind { None, Length, Chunked, Invalid };
    Kind kind = Kind::None;
    qsizetype length = 0; // Kind::Length
    QByteArray error; // Kind::Invalid: why
};
BodyFraming framingOf(const HttpRequest &head);

/// Decodes a chunked request body as its bytes arrive, in any pieces.
class ChunkedBodyDecoder {
public:
    enum class Status { NeedMore, Done, Malformed, TooLarge };

    explicit ChunkedBodyDecoder(qsizetype maxBodyBytes = 0)
        : m_maxBodyBytes(maxBodyBytes)
    {
    }

    /// Takes what it can from the front of `buffer`, appending chunk data to
    /// `body`. After Done, `buffer` holds the bytes past the body.
    Status decode(QByteArray &buffer, QByteArray &body);

private:
    enum class Step { Size, Data, DataEnd, Trailer };

    qsizetype m_maxBodyBytes;
    Step m_step = Step::Size;
    qsizetype m_remaining = 0;
};

} // namespace quenli::gateway::http
