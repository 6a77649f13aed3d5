// A content block body of each kind on arbitrary text. Reading never throws;
// a block reads as the kind its word names.
#include "fuzz_entry.h"

#include "utils/embed_data.h"

using namespace quenli;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString body = QString::fromUtf8(fuzz::bytesOf(data, size));
    const std::pair<QStringView, utils::EmbedType> kinds[] = { { u"embed", utils::EmbedType::BotEmbed },
        { u"slash", utils::EmbedType::SlashCommand }, { u"card", utils::EmbedType::UserCard } };
    for (const auto &[word, type] : kinds) {
        const auto embed = utils::EmbedData::tryParse(word, body);
        if (embed && embed->type != type)
            fuzz::fail("a block reads as its kind");
    }
    if (utils::EmbedData::tryParse(u"cardx", body))
        fuzz::fail("an unknown kind is not read");
    return 0;
}
