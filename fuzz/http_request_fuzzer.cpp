// The request head and the chunked body decoder on arbitrary bytes. The body
// is decoded twice, at once and a byte at a time: both must agree, as a
// connection may receive it in any pieces.
#include "fuzz_entry.h"

#include "gateway/http/request_parser.h"

using namespace quenli::gateway::http;

namespace {

constexpr qsizetype kMaxBody = 4096;

void parseHead(const QByteArray &head)
{
    HttpRequest request;
    bool http10 = false;
    if (!parseRequestHead(head, request, http10))
        return;
    if (request.method.isEmpty() || !request.rawPath.startsWith('/'))
        quenli::fuzz::fail("an accepted head has a method and a path");
    for (const auto &[name, value] : request.headers) {
        if (name != name.toLower() || request.header(name).isNull())
            quenli::fuzz::fail("header names are lower case and found again");
    }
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
    parseHead(end < 0 ? input : input.left(end));
    if (end >= 0)
        decodeBody(input.mid(end + 4));
    return 0;
}
