/*
 * Tests the extension holders with real queries on the local backend and a scripted real-time
 * server, so a test decides when a change or broadcast arrives. initTestCase installs three
 * extensions in one shared server; tests that need other rows make a server of their own. Each
 * test builds a fresh Extensions, selects a server where one is needed, watches a provider and
 * waits for its value, since an unwatched provider ends and loses its data. Failures come by two
 * ways: exceptions end in QFAIL, while errors handed to the zone are collected in e.errors.
 */
#include "tst_extension_holders.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "extension_fixture.h"
#include "providers/extension_providers.h"
#include "state/verbs.h"
#include "support/text.h"

#include <QJsonDocument>
#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using models::ServerExtension;
using models::SlashCommand;
using providers::ExtensionProviders;

namespace {

/// The value once computed; watched meanwhile, since an unwatched one ends every turn.
template <class T> std::optional<T> settledValue(state::AsyncValue<T> &value)
{
    // Lives until the function returns, and the result is copied out before the watch ends.
    QObject watcher;
    state::watch(&watcher, value, [](const auto &) {});
    // A timeout gives no value, while a failed provider throws below, so the two can be told
    // apart.
    if (!waitUntil([&] { return !value.read().isLoading(); }))
        return std::nullopt;
    // Thrown again with its original type, so the calling test's catch block can describe it.
    if (value.read().hasError())
        std::rethrow_exception(value.read().error);
    return value.read().data;
}

// The description is made from the command, so "zap" gets "zap it", which a test compares later.
void addCommand(const QString &extensionId, const QString &command)
{
    runTask(admin()
                .from(s(u"extension_slash_commands"))
                .insert(object({ { s(u"extension_id"), extensionId }, { s(u"command"), command },
                    { s(u"description"), command + s(u" it") } }))
                .execute());
}

} // namespace

TestExtensionHolders::TestExtensionHolders() = default;
TestExtensionHolders::~TestExtensionHolders() = default;

void TestExtensionHolders::initTestCase()
{
    try {
        m_owner = std::make_unique<Account>(s(u"extowner"));
        m_server = createServer(*m_owner, s(u"Bots"));
        // Gets permissions and a bot name so that enabledAndAllLists can check that these fields
        // reach the model.
        m_older = insertExtension(s(u"Older"),
            object({ { s(u"permissions"), QJsonArray { s(u"read") } }, { s(u"bot_display_name"), s(u"Old Bot") } }));
        m_disabled = insertExtension(s(u"Disabled"));
        m_newer = insertExtension(s(u"Newer"));
        // The order of these three installations is what the list tests expect in reverse: newer,
        // disabled, older. Changing it breaks their comparisons.
        install(m_server, m_older);
        install(m_server, m_disabled, false);
        install(m_server, m_newer);
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

// Reads both lists for the same server. The middle installation is disabled, so it is missing from
// the first list (2 entries) and stands at index 1 of the second (3 entries).
void TestExtensionHolders::enabledAndAllLists()
{
    Extensions e(m_owner->client);
    e.selectedServerId.set(m_server);
    try {
        const auto enabled = settledValue(e.providers->serverExtensionsProvider);
        QVERIFY(enabled);
        QCOMPARE(extensionIds(*enabled), (QStringList { m_newer, m_older }));
        const ServerExtension &older = enabled->last();
        QCOMPARE(older.name, s(u"Older"));
        QCOMPARE(older.permissions, QStringList { s(u"read") });
        QCOMPARE(older.botDisplayName, std::optional<QString>(s(u"Old Bot")));

        const auto all = settledValue(e.providers->allServerExtensionsProvider);
        QVERIFY(all);
        QCOMPARE(extensionIds(*all), (QStringList { m_newer, m_disabled, m_older }));
        QVERIFY(!all->at(1).enabled);
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
    // Errors that reach the zone do not throw in the test, so they would go unnoticed without this
    // check.
    QVERIFY(e.errors.isEmpty());
}

void TestExtensionHolders::listsFollowSelectedServer()
{
    Extensions e(m_owner->client);
    try {
        // Keeps the provider alive between the calls of settledValue, whose own watcher ends on
        // return. The new selection thus meets a running holder, not a freshly started one.
        QObject watcher;
        state::watch(&watcher, e.providers->serverExtensionsProvider, [](const auto &) {});
        // With no server selected the list settles as empty; it neither fails nor keeps loading.
        const auto none = settledValue(e.providers->serverExtensionsProvider);
        QVERIFY(none && none->isEmpty());
        QVERIFY(settledValue(e.providers->slashCommandsProvider)->isEmpty());

        e.selectedServerId.set(m_server);
        // The new selection shows in the very next read. If the old empty list still counted as
        // settled here, settledValue would return it at once instead of waiting for the new
        // server's two entries.
        QVERIFY(e.providers->serverExtensionsProvider.read().isLoading());
        QCOMPARE(settledValue(e.providers->serverExtensionsProvider)->size(), 2);

        const QString other = createServer(*m_owner, s(u"Quiet"));
        e.selectedServerId.set(other);
        QVERIFY(settledValue(e.providers->serverExtensionsProvider)->isEmpty());
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

// Commands of the enabled extensions are merged and sorted by name, backwards. They are added as
// ban, zap, poll, so neither insertion order nor grouping by extension would give zap, poll, ban.
// The command quit would stand between zap and poll, but its extension is disabled.
void TestExtensionHolders::slashCommandsFromZToA()
{
    try {
        // A server of its own, so the shared one keeps the installations that other tests count.
        const QString server = createServer(*m_owner, s(u"Commands"));
        const QString first = insertExtension(s(u"First"));
        const QString second = insertExtension(s(u"Second"));
        const QString off = insertExtension(s(u"Off"));
        install(server, first);
        install(server, second);
        install(server, off, false);
        addCommand(first, s(u"ban"));
        addCommand(second, s(u"zap"));
        addCommand(first, s(u"poll"));
        addCommand(off, s(u"quit"));

        Extensions e(m_owner->client);
        e.selectedServerId.set(server);
        const auto commands = settledValue(e.providers->slashCommandsProvider);
        QVERIFY(commands);
        QStringList names;
        for (const SlashCommand &command : *commands)
            names.append(command.command);
        QCOMPARE(names, (QStringList { s(u"zap"), s(u"poll"), s(u"ban") }));
        QCOMPARE(commands->first().extensionId, second);
        QCOMPARE(commands->first().description, s(u"zap it"));

        // A server without enabled extensions asks once.
        const QString bare = createServer(*m_owner, s(u"Bare"));
        install(bare, off, false);
        // Read after the server and the installation are made, so their requests stay out of the
        // difference. The one request left is for the extensions; with none enabled there are no
        // commands to ask for.
        const int before = m_owner->requests;
        e.selectedServerId.set(bare);
        QVERIFY(settledValue(e.providers->slashCommandsProvider)->isEmpty());
        QCOMPARE(m_owner->requests, before + 1);
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestExtensionHolders::listEndsWhenUnwatched()
{
    Extensions e(m_owner->client);
    e.selectedServerId.set(m_server);
    auto &list = e.providers->serverExtensionsProvider;
    // Held by pointer so that the watch can be ended in the middle of the test, while the list
    // itself can still be read through e.
    auto watcher = std::make_unique<QObject>();
    state::watch(watcher.get(), list, [](const auto &) {});
    QVERIFY(waitUntil([&] { return list.read().hasData(); }));
    watcher.reset();
    // Ended: its data is gone, and the next reader starts it afresh.
    QVERIFY(waitUntil([&] { return list.read().isLoading(); }));
    QVERIFY(!list.read().hasData());
}

// Stores two rows for the same server and extension, one without a user and one for the owner. The
// panel must take the row without a user, even though the owner is the one asking.
void TestExtensionHolders::panelLoadsSharedRow()
{
    const QJsonObject shared = object({ { s(u"widgets"), QJsonArray { object({ { s(u"type"), s(u"text") } }) } } });
    try {
        runTask(admin()
                    .from(s(u"extension_panel_states"))
                    .insert(QJsonArray { object({ { s(u"server_id"), m_server }, { s(u"extension_id"), m_older },
                                             { s(u"state"), shared } }),
                        object({ { s(u"server_id"), m_server }, { s(u"extension_id"), m_older },
                            { s(u"user_id"), m_owner->userId }, { s(u"state"), object({ { s(u"mine"), true } }) } }) })
                    .execute());
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
    // Created after the rows are stored, so the panel's first load can already find them.
    Extensions e(m_owner->client);
    QObject watcher;
    auto &panel = e.providers->panelStateProvider({ m_server, m_older });
    state::watch(&watcher, panel, [](const auto &) {});
    QVERIFY(waitUntil([&] { return panel.read().has_value(); }));
    // Had the owner's row been taken, this would be {"mine":true}.
    QCOMPARE(*panel.read(), shared);

    // No shared row: none, and no failure outward.
    auto &empty = e.providers->panelStateProvider({ m_server, m_newer });
    state::watch(&watcher, empty, [](const auto &) {});
    // A missing panel reads as empty before its query as well as after, so there is no value to
    // wait for. The test watches the number of requests in flight instead.
    QVERIFY(waitUntilQuiet([&] { return m_owner->transport.inFlight() > 0; }));
    QVERIFY(!empty.read());
    QVERIFY(e.errors.isEmpty());
}

// Pairs each payload with the panel it must give. An object under "state" is taken alone, so "v"
// is dropped in the first row. An object without a usable state is itself the panel, and a payload
// that is no object gives way to the whole message around it.
void TestExtensionHolders::panelBroadcastForms_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("state");
    QTest::newRow("payload with a state object")
        << QByteArray(R"({"state":{"widgets":[]},"v":2})") << QByteArray(R"({"widgets":[]})");
    QTest::newRow("payload without a state") << QByteArray(R"({"widgets":[1]})") << QByteArray(R"({"widgets":[1]})");
    QTest::newRow("state that is no object")
        << QByteArray(R"({"state":"x","widgets":[]})") << QByteArray(R"({"state":"x","widgets":[]})");
    QTest::newRow("payload that is a text: the whole message")
        << QByteArray(R"("hello")") << QByteArray(R"({"type":"broadcast","event":"panel_update","payload":"hello"})");
}

void TestExtensionHolders::panelBroadcastForms()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, state);

    Extensions e(m_owner->client);
    QObject watcher;
    // An extension without a stored panel: only broadcasts set it.
    auto &panel = e.providers->panelStateProvider({ m_server, m_newer });
    state::watch(&watcher, panel, [](const auto &) {});
    const QString channel = s(u"panel:") + m_server + u':' + m_newer;
    // The push below reaches joined channels only, so sending earlier would be lost.
    QVERIFY(waitUntil([&] { return e.feed.isJoined(channel); }));
    // QJsonDocument is meant for an object or array at the top, so a bare text would not parse.
    // Wrapped in brackets, "hello" becomes ["hello"], and first() takes the text out again.
    const QJsonValue sent = QJsonDocument::fromJson(QByteArray("[") + payload + "]").array().first();
    // The result counts the channels reached; one shows that the holder joined this name once.
    QCOMPARE(e.feed.pushBroadcast(channel, s(u"panel_update"), sent), 1);
    QVERIFY(waitUntil([&] { return panel.read().has_value(); }));
    QCOMPARE(*panel.read(), QJsonDocument::fromJson(state).object());
    // Other events leave it.
    e.feed.pushBroadcast(channel, s(u"other"), object({ { s(u"state"), object({}) } }));
    // No change is expected, so there is no condition to wait for; the test lets things settle and
    // compares again. Had the other event been taken, the panel would now be an empty object.
    QVERIFY(waitUntilQuiet());
    QCOMPARE(*panel.read(), QJsonDocument::fromJson(state).object());
}

// Follows one panel's channel from join to leave, judged by what the real-time server received
// rather than by the client's own state.
void TestExtensionHolders::panelJoinsPrivatelyAndLeavesWhenUnwatched()
{
    Extensions e(m_owner->client);
    auto watcher = std::make_unique<QObject>();
    const providers::PanelKey key { m_server, m_older };
    state::watch(watcher.get(), e.providers->panelStateProvider(key), [](const auto &) {});
    const QString channel = s(u"panel:") + m_server + u':' + m_older;
    QVERIFY(waitUntil([&] { return e.feed.isJoined(channel); }));
    QCOMPARE(e.feed.joinsOf(channel).size(), 1);
    QVERIFY(e.feed.joinsOf(channel).first().config.value(QLatin1String("private")).toBool());

    // Removes the panel's only watcher, which must close the channel and also drop the entry kept
    // for this key.
    watcher.reset();
    QVERIFY(waitUntil([&] { return e.feed.leaves().contains(channel); }));
    QVERIFY(!e.providers->panelStateProvider.contains(key));
    // A broadcast now reaches nobody.
    QCOMPARE(e.feed.pushBroadcast(channel, s(u"panel_update"), object({})), 0);
}

// Separates the database change from its announcement: the row is updated first, the lists must
// stay as they are, and only the pushed change may move them. The same steps show which holders
// listen to the feed and which do not.
void TestExtensionHolders::disablingFollowsTheChangeFeed()
{
    try {
        const QString server = createServer(*m_owner, s(u"Feed"));
        const QString kept = insertExtension(s(u"Kept"));
        const QString toggled = insertExtension(s(u"Toggled"));
        install(server, kept);
        const QString installation = install(server, toggled);
        addCommand(toggled, s(u"roll"));

        Extensions e(m_owner->client);
        e.selectedServerId.set(server);
        auto &enabled = e.providers->serverExtensionsProvider;
        auto &all = e.providers->allServerExtensionsProvider;
        auto &commands = e.providers->slashCommandsProvider;
        QObject watcher;
        // The two lists have the same type and fit in one loop; the commands have another and are
        // watched separately.
        for (auto *list : { &enabled, &all })
            state::watch(&watcher, *list, [](const auto &) {});
        state::watch(&watcher, commands, [](const auto &) {});
        const QString enabledChannel = s(u"ext_panel:") + server;
        const QString allChannel = s(u"ext_all:") + server;
        // Both channels must be joined before the push, and all three values present, so that what
        // changes later can be put down to the pushed change.
        QVERIFY(waitUntil([&] {
            return enabled.read().hasData() && all.read().hasData() && commands.read().hasData()
                && e.feed.isJoined(enabledChannel) && e.feed.isJoined(allChannel);
        }));
        QCOMPARE(extensionIds(*enabled.read().data), (QStringList { toggled, kept }));
        // The join itself says which changes are wanted: every kind of event on server_extensions,
        // narrowed to rows of this server. Without the filter, changes in other servers would
        // reach this channel too.
        const QJsonArray changes
            = e.feed.joinsOf(enabledChannel).first().config.value(QLatin1String("postgres_changes")).toArray();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().toObject(),
            object({ { s(u"event"), s(u"*") }, { s(u"schema"), s(u"public") }, { s(u"table"), s(u"server_extensions") },
                { s(u"filter"), s(u"server_id=eq.") + server } }));

        // The scripted server does not watch the database, so this update announces nothing. The
        // row is read back to serve as the content of the change pushed below.
        const QJsonObject row = runTask(m_owner->client.from(s(u"server_extensions"))
                                            .update(object({ { s(u"enabled"), false } }))
                                            .eq(s(u"id"), installation)
                                            .select(s(u"id, server_id, extension_id, enabled"))
                                            .single());
        // Nothing moves before the change arrives.
        QVERIFY(waitUntilQuiet());
        // Still two, although the database already has one of them disabled.
        QCOMPARE(enabled.read().data->size(), 2);

        // Two channels are reached, the one of the enabled list and the one of the full list.
        QCOMPARE(e.feed.pushChange(s(u"server_extensions"), s(u"UPDATE"), row, row), 2);
        QVERIFY(waitUntil([&] { return enabled.read().hasData() && enabled.read().data->size() == 1; }));
        QCOMPARE(extensionIds(*enabled.read().data), QStringList { kept });
        QVERIFY(waitUntil([&] { return all.read().hasData() && !all.read().isLoading(); }));
        // The disabled extension stays in the full list, so the change shows in its flag and not
        // in the size.
        QCOMPARE(extensionIds(*all.read().data), (QStringList { toggled, kept }));
        QVERIFY(!all.read().data->first().enabled);
        // The commands have no feed: they follow only when computed again.
        QCOMPARE(commands.read().data->size(), 1);
        // Each recomputation replaced its channel by a fresh one.
        QVERIFY(
            waitUntil([&] { return e.feed.isJoined(enabledChannel) && e.feed.joinsOf(enabledChannel).size() == 2; }));
        QVERIFY(e.errors.isEmpty());
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

// Takes one watched list through no server, a first server, a second one and finally no watcher,
// checking the channel at each step.
void TestExtensionHolders::listChannelsFollowTheServerAndClose()
{
    Extensions e(m_owner->client);
    auto watcher = std::make_unique<QObject>();
    state::watch(watcher.get(), e.providers->serverExtensionsProvider, [](const auto &) {});
    // No server, no channel.
    QVERIFY(waitUntilQuiet());
    QCOMPARE(e.feed.joins().size(), 0);

    auto &list = e.providers->serverExtensionsProvider;
    // Each computation's query has answered before the next step, so none is left in flight.
    const auto computed = [&] { return list.read().hasData() && !list.read().isLoading(); };
    // Selecting a server is enough to open its channel, since the list is already being watched.
    e.selectedServerId.set(m_server);
    const QString first = s(u"ext_panel:") + m_server;
    QVERIFY(waitUntil([&] { return e.feed.isJoined(first) && computed(); }));
    try {
        const QString other = createServer(*m_owner, s(u"Elsewhere"));
        e.selectedServerId.set(other);
        const QString second = s(u"ext_panel:") + other;
        // Moving on must open the new channel and close the old one. Both are tested in one
        // condition, so either may happen first.
        QVERIFY(waitUntil([&] { return e.feed.isJoined(second) && e.feed.leaves().contains(first) && computed(); }));

        // With the last watcher gone the list ends, and the channel of the server still selected
        // must close as well.
        watcher.reset();
        QVERIFY(waitUntil([&] { return e.feed.leaves().contains(second); }));
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}
