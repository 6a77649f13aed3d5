// The request head, the framing it gives its body and the chunked body
// decoder on arbitrary bytes. A chunked body is decoded twice, at once and a
// byte at a time: both must agree, as a connection may receive it in any
// pieces.
#include "fuzz_entry.h"

#include "gateway/http/request_parser.h"

using namespace quenli::gateway::http;

namespace {

constexpr qsizetype kMaxBody = 4096;

// The framing agrees with the head it came from: one way to find the body's
// end, never both, and no length the head did not give.
void checkFraming(const HttpRequest &request)
{
    const BodyFraming framing = framingOf(request);
    const bool length = request.hasHeader("content-length");
    const bool coding = request.hasHeader("transfer-encoding");
    switch (framing.kind) {
    case BodyFraming::Kind::None:
        if (length || coding)
            quenli::fuzz::fail("a body announced is framed");
        break;
    case BodyFraming::Kind::Length:
        if (!length || coding || framing.length < 0
            || framing.length != request.header("content-length").split(',').first().trimmed().toLongLong())
            quenli::fuzz::fail("a length comes from Content-Length alone");
        break;
    case BodyFraming::Kind::Chunked:
        if (length || !coding)
            quenli::fuzz::fail("chunked comes from Transfer-Encoding alone");
        break;
    case BodyFraming::Kind::Invalid:
        if (framing.error.isEmpty())
            quenli::fuzz::fail("a refusal says why");
        break;
    }
    if (length && coding && framing.kind != BodyFraming::Kind::Invalid)
        quenli::fuzz::fail("both headers together are refused");
}

BodyFraming parseHead(const QByteArray &head)
{
    HttpRequest request;
    bool http10 = false;
    if (!parseRequestHead(head, request, http10))
        return { BodyFraming::Kind::Invalid, 0, "malformed" };
    if (request.method.isEmpty() || !request.rawPath.startsWith('/'))
        quenli::fuzz::fail("an accepted head has a method and a path");
    for (const auto &[name, value] : request.headers) {
        if (name != name.toLower() || request.header(name).isNull())
            quenli::fuzz::fail("header names are lower case and found again");
        if (name.contains(' ') || name.contains('\t'))
            quenli::fuzz::fail("header names hold no whitespace");
    }
    checkFraming(request);
    return framingOf(request);
}

void decodeBody(const QByteArray &bytes)
{
    QByteArray whole = bytes;
    QByteArray wholeBody;
    const auto wholeStatus = ChunkedBodyDecoder(kMaxBody).decode(whole, wholeBody);

    ChunkedBodyDecoder decoder(kMaxBody);
    QByteArray buffer;
    QByteArray body;
    auto status = ChunkedBodyDecoder::Status::NeedMore;
    qsizetype fed = 0;
    while (fed < bytes.size() && status == ChunkedBodyDecoder::Status::NeedMore) {
        buffer.append(bytes[fed++]);
        status = decoder.decode(buffer, body);
    }
    if (status != wholeStatus || body != wholeBody)
        quenli::fuzz::fail("pieces decode as the whole does");
    if (status == ChunkedBodyDecoder::Status::Done && bytes.size() - whole.size() != fed - buffer.size())
        quenli::fuzz::fail("the body ends at the same byte");
    if (body.size() > kMaxBody)
        quenli::fuzz::fail("the body stays within its limit");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = quenli::fuzz::bytesOf(data, size);
    const qsizetype end = input.indexOf("\r\n\r\n");
    const BodyFraming framing = parseHead(end < 0 ? input : input.left(end));
    // Without a head's framing the body bytes still exercise the decoder.
    if (end >= 0 && framing.kind != BodyFraming::Kind::Length)
        decodeBody(input.mid(end + 4));
    return 0;
}
