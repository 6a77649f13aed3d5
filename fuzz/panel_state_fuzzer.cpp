// An extension panel's description as it arrives: a real-time frame decoded by
// the client, its broadcast payload taken as the channel hands it on, then the
// panel state read from that. A decoded frame must survive the client's own encoding.
#include "fuzz_entry.h"

#include "providers/panel_state_notifier.h"
#include "supabase/realtime_message.h"

using namespace quenli;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const auto message = supabase::detail::PhoenixMessage::decode(text);
    if (!message)
        return 0;
    const auto again = supabase::detail::PhoenixMessage::decode(message->encode());
    if (!again || again->topic != message->topic || again->event != message->event
        || again->payload != message->payload)
        fuzz::fail("an encoded frame decodes to itself");

    const QJsonValue inner = message->payload.value(QLatin1String("payload"));
    const QJsonObject delivered = inner.isObject() ? inner.toObject() : message->payload;
    providers::panelStateFromBroadcast(delivered);
    return 0;
}
