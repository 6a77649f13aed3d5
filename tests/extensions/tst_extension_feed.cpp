/*
 * Tests the extension holders against the backend's own real-time feed, so changes and broadcasts
 * take the whole way through the server. initTestCase makes one account and one server for both
 * tests, and each test adds its own extensions and holders. The tests wait for the channel to be
 * joined, cause the change, and then wait for the value, because a message sent before the join
 * could be missed. Exceptions are turned into QFAIL inside each slot, since Qt Test does not
 * expect them to leave it.
 */
#include "tst_extension_feed.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "extension_fixture.h"
#include "support/text.h"

#include <QJsonDocument>
#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using models::ServerExtension;

namespace {

/// The extension holders on the client's own real-time feed.
struct FeedHolders {
    explicit FeedHolders(supabase::SupabaseClient &client)
        : zone([this](std::exception_ptr error) { errors.append(error); })
        , providers(client, client.realtime(), zone, selectedServerId)
    {
    }

    // The order of these members matters: they are destroyed from the bottom up, so the holders go
    // first, while the zone and the cell they were given still exist. The error list outlives the
    // zone whose handler appends to it.
    QList<std::exception_ptr> errors;
    core::ErrorZone zone;
    state::Cell<std::optional<QString>> selectedServerId;
    providers::ExtensionProviders providers;
};

// Asks for the joined state as well as the name, so a listed channel whose join is still under way
// does not count. The full name is needed, prefix and ids included.
bool joined(supabase::SupabaseClient &client, const QString &name)
{
    const QList<supabase::RealtimeChannel *> channels = client.realtime().channels();
    return std::any_of(channels.cbegin(), channels.cend(),
        [&](const supabase::RealtimeChannel *channel) { return channel->name() == name && channel->isJoined(); });
}

/// Sends a broadcast as the extension's backend does: over the REST
/// broadcast endpoint, with the service key.
int broadcast(const QString &topic, const QJsonObject &payload)
{
    supabase::HttpRequest request;
    request.method = "POST";
    request.url = backend().url();
    request.url.setPath(s(u"/realtime/v1/api/broadcast"));
    request.headers.set("Content-Type", "application/json");
    // Marked private because the panel joins its channel privately.
    const QJsonObject message = object({ { s(u"topic"), topic }, { s(u"event"), s(u"panel_update") },
        { s(u"payload"), payload }, { s(u"private"), true } });
    // The endpoint takes a list of messages, even for a single one.
    request.body = QJsonDocument(object({ { s(u"messages"), QJsonArray { message } } })).toJson();
    return runTask(admin().sendAuthorized(request)).status;
}

} // namespace

// Defined here, where Account is a complete type; the header only forward-declares it, and the
// unique_ptr member needs the full type to delete it.
TestExtensionFeed::TestExtensionFeed() = default;
TestExtensionFeed::~TestExtensionFeed() = default;

// Runs once before the tests. If it fails, Qt Test skips them, so they can count on m_owner and
// m_server being set.
void TestExtensionFeed::initTestCase()
{
    try {
        m_owner = std::make_unique<Account>(s(u"feedowner"));
        m_server = createServer(*m_owner, s(u"Live"));
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestExtensionFeed::disablingDropsAfterTheChange()
{
    try {
        const QString kept = insertExtension(s(u"Kept"));
        const QString toggled = insertExtension(s(u"Toggled"));
        install(m_server, kept);
        const QString installation = install(m_server, toggled);

        FeedHolders h(m_owner->client);
        h.selectedServerId.set(m_server);
        auto &enabled = h.providers.serverExtensionsProvider;
        auto &all = h.providers.allServerExtensionsProvider;
        // Declared after h, so both watches end before the holders are destroyed.
        QObject watcher;
        state::watch(&watcher, enabled, [](const auto &) {});
        state::watch(&watcher, all, [](const auto &) {});
        // Data alone is not enough: if the update ran before both channels were joined, its change
        // could pass unheard and the lists would stay as they are.
        QVERIFY(waitUntil([&] {
            return enabled.read().hasData() && all.read().hasData()
                && joined(m_owner->client, s(u"ext_panel:") + m_server)
                && joined(m_owner->client, s(u"ext_all:") + m_server);
        }));
        // The later installation comes first. Exactly two entries also means that no earlier test
        // may install an enabled extension in m_server.
        QCOMPARE(extensionIds(*enabled.read().data), (QStringList { toggled, kept }));

        // Only the table is changed here; the lists have to learn of it through the feed.
        runTask(m_owner->client.from(s(u"server_extensions"))
                    .update(object({ { s(u"enabled"), false } }))
                    .eq(s(u"id"), installation)
                    .execute());
        QVERIFY(waitUntil([&] { return enabled.read().hasData() && enabled.read().data->size() == 1; }));
        QCOMPARE(extensionIds(*enabled.read().data), QStringList { kept });
        // The full list keeps both rows, so the change shows in the flag of its first entry, the
        // toggled one.
        QVERIFY(waitUntil([&] {
            return !all.read().isLoading() && all.read().data->size() == 2 && !all.read().data->first().enabled;
        }));
        // Left with nothing in flight: the recomputations have answered.
        QVERIFY(waitUntil([&] { return !enabled.read().isLoading() && !all.read().isLoading(); }));
        QVERIFY(h.errors.isEmpty());
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestExtensionFeed::panelFollowsTheExtensionsBroadcasts()
{
    try {
        const QString extension = insertExtension(s(u"Panel"));
        install(m_server, extension);
        FeedHolders h(m_owner->client);
        auto watcher = std::make_unique<QObject>();
        auto &panel = h.providers.panelStateProvider({ m_server, extension });
        state::watch(watcher.get(), panel, [](const auto &) {});
        // The topic has the form panel:server:extension, and the sender must use exactly the name
        // the holder joined.
        const QString topic = s(u"panel:") + m_server + u':' + extension;
        QVERIFY(waitUntil([&] { return joined(m_owner->client, topic); }));

        const QJsonObject state
            = object({ { s(u"widgets"), QJsonArray { object({ { s(u"type"), s(u"divider") } }) } } });
        // A 202 says the broadcast was accepted, not that it has arrived, hence the wait that
        // follows. The holder publishes the object under "state", without its wrapper.
        QCOMPARE(broadcast(topic, object({ { s(u"state"), state } })), 202);
        QVERIFY(waitUntil([&] { return panel.read().has_value(); }));
        QCOMPARE(*panel.read(), state);

        // Ends the panel's only watch, after which the holder leaves the channel. That need not
        // happen at once, so the test waits for it.
        watcher.reset();
        QVERIFY(waitUntil([&] { return !joined(m_owner->client, topic); }));
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}
