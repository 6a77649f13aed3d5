// Message markup on arbitrary text. Every link piece goes to the link opener,
// which may hand only http(s) addresses with a host to the browser.
#include "fuzz_entry.h"

#include "platform/host_contract.h"
#include "utils/markup.h"

#include <QUrl>

using namespace quenli;

namespace {

// Takes the place of the real launcher, so openMarkupLink runs its own checks and whatever it lets
// through is tested here instead of reaching a browser.
struct CheckingLauncher final : platform::UrlLauncher {
    bool openUrl(const QUrl &url) override
    {
        if ((url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty())
            fuzz::fail("only web addresses are opened");
        return true;
    }
};

const QHash<QString, models::User> &knownUsers()
{
    // Built on the first input and shared by all later ones, so each run sees the same single
    // user.
    static const QHash<QString, models::User> users = [] {
        QHash<QString, models::User> byName;
        models::User alice;
        alice.id = QStringLiteral("u1");
        alice.username = QStringLiteral("alice");
        alice.displayName = QStringLiteral("Alice");
        byName.insert(alice.username, alice);
        return byName;
    }();
    return users;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    CheckingLauncher launcher;
    for (const utils::MarkupPiece &piece : utils::parseMarkup(text, knownUsers(), 14)) {
        if (piece.link)
            utils::openMarkupLink(*piece.link, launcher);
        // The table's one entry has the id u1, so a mention carrying another id can't have come
        // from it.
        if (piece.mention && piece.mention->userId != u"u1")
            fuzz::fail("mentions resolve to known users only");
    }
    return 0;
}
