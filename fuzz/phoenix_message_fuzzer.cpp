// The gateway's channel-protocol decoder on arbitrary frames, text in both
// framings and binary. A decoded version 2 message must survive the server's
// own encoding unchanged.
#include "fuzz_entry.h"

#include "gateway/realtime/phoenix_message.h"

using namespace quenli::gateway::realtime;

namespace {

// Compares all five fields, so a reference or topic lost in encoding counts as a difference just
// as a changed payload does.
bool same(const PhoenixMessage &a, const PhoenixMessage &b)
{
    return a.joinRef == b.joinRef && a.ref == b.ref && a.topic == b.topic && a.event == b.event
        && a.payload == b.payload;
}

// Encodes as V2 whichever decoder produced the message, so V1 and binary frames are also checked
// for fitting into the V2 form.
void checkRoundTrip(const PhoenixMessage &message)
{
    QString error;
    const auto again = PhoenixMessage::parse(message.encode(Framing::V2), Framing::V2, &error);
    if (!again || !same(message, *again))
        quenli::fuzz::fail("an encoded message decodes to itself");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray frame = quenli::fuzz::bytesOf(data, size);
    QString error;
    // The same bytes are tried under both framings; each may accept or refuse them independently
    // of the other.
    for (const Framing framing : { Framing::V1, Framing::V2 }) {
        if (const auto message = PhoenixMessage::parse(frame, framing, &error))
            checkRoundTrip(*message);
        else if (error.isEmpty())
            quenli::fuzz::fail("a refused frame says why");
        // Text left over from one attempt would let the next refusal pass the isEmpty check
        // without giving its own reason.
        error.clear();
    }
    if (const auto message = PhoenixMessage::parseBinary(frame, &error))
        checkRoundTrip(*message);
    else if (error.isEmpty())
        quenli::fuzz::fail("a refused binary frame says why");
    return 0;
}
