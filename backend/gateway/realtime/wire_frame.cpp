#include "gateway/realtime/wire_frame.h"

namespace quenli::gateway::realtime {

namespace {

// A larger message is left to the WebSocket, which sends it in fragments of
// this size by default.
constexpr qsizetype kMaxWholeFrame = 512 * 1024;

} // namespace

EncodedFrame EncodedFrame::of(QByteArray text)
{
    EncodedFrame frame { std::move(text), {} };
    const qsizetype size = frame.text.size();
    if (size > kMaxWholeFrame)
        return frame;
    // Final text frame; a server's frames carry no mask.
    frame.wire.reserve(size + 10);
    frame.wire.append(char(0x81));
    int lengthBytes = 0;
    if (size < 126) {
        frame.wire.append(char(size));
    } else if (size <= 0xffff) {
        frame.wire.append(char(126));
        lengthBytes = 2;
    } else {
        frame.wire.append(char(127));
        lengthBytes = 8;
    }
    for (int byte = lengthBytes - 1; byte >= 0; --byte)
        frame.wire.append(char((quint64(size) >> (8 * byte)) & 0xff));
    frame.wire.append(frame.text);
    return frame;
}

} // namespace quenli::gateway::realtime
