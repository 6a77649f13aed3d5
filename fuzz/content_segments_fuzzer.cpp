// Content blocks on arbitrary message text: splitting, detection and the
// one-line summary must agree on where blocks are.
#include "fuzz_entry.h"

#include "utils/content_segments.h"

using namespace quenli;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // bytesOf wraps the fuzzer's memory without copying it, while fromUtf8 builds a QString of its
    // own, so text and the segments stay valid through every check below.
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const QList<utils::ContentSegment> segments = utils::parseContentSegments(text);
    const QString stripped = utils::stripEmbedBlocks(text);
    if (!utils::hasEmbedBlocks(text)) {
        const QString trimmed = text.trimmed();
        // Whitespace alone must give no segments at all; "  hi  " must give one text segment
        // holding "hi", and stripping must return "hi" too.
        const bool asText = trimmed.isEmpty()
            ? segments.isEmpty()
            : segments.size() == 1 && std::get<utils::TextSegment>(segments.first()).text == trimmed;
        if (!asText || stripped != trimmed)
            fuzz::fail("text without blocks is its own single segment");
    }
    // Holds with blocks present or not; segments that aren't text give a null pointer here and are
    // skipped.
    for (const utils::ContentSegment &segment : segments) {
        if (const auto *prose = std::get_if<utils::TextSegment>(&segment);
            prose && (prose->text.isEmpty() || prose->text != prose->text.trimmed()))
            fuzz::fail("text segments are trimmed and not empty");
    }
    return 0;
}
