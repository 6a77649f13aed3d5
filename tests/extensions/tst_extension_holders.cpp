#include "tst_extension_holders.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "extension_fixture.h"
#include "providers/extension_providers.h"
#include "state/verbs.h"

#include <QJsonDocument>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;
using models::ServerExtension;
using models::SlashCommand;
using providers::ExtensionProviders;

namespace {

QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

/// The extension holders of one client, with a selected-server cell of their own.
struct Extensions {
    explicit Extensions(supabase::SupabaseClient &client)
        : zone([this](std::exception_ptr error) { errors.append(error); })
        , providers(client, zone, selectedServerId)
    {
    }

    QList<std::exception_ptr> errors;
    core::ErrorZone zone;
    state::Cell<std::optional<QString>> selectedServerId;
    ExtensionProviders providers;
};

/// The value once computed; watched meanwhile, since an unwatched one ends every turn.
template <class T> std::optional<T> settledValue(state::AsyncValue<T> &value)
{
    QObject watcher;
    state::watch(&watcher, value, [](const auto &) {});
    if (!waitUntil([&] { return !value.read().isLoading(); }))
        return std::nullopt;
    if (value.read().hasError())
        std::rethrow_exception(value.read().error);
    return value.read().data;
}

QStringList extensionIds(const QList<ServerExtension> &extensions)
{
    QStringList ids;
    for (const ServerExtension &extension : extensions)
        ids.append(extension.extensionId);
    return ids;
}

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
        m_older = insertExtension(s(u"Older"),
            object({ { s(u"permissions"), QJsonArray { s(u"read") } }, { s(u"bot_display_name"), s(u"Old Bot") } }));
        m_disabled = insertExtension(s(u"Disabled"));
        m_newer = insertExtension(s(u"Newer"));
        install(m_server, m_older);
        install(m_server, m_disabled, false);
        install(m_server, m_newer);
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestExtensionHolders::enabledAndAllLists()
{
    Extensions e(m_owner->client);
    e.selectedServerId.set(m_server);
    try {
        const auto enabled = settledValue(e.providers.serverExtensionsProvider);
        QVERIFY(enabled);
        QCOMPARE(extensionIds(*enabled), (QStringList { m_newer, m_older }));
        const ServerExtension &older = enabled->last();
        QCOMPARE(older.name, s(u"Older"));
        QCOMPARE(older.permissions, QStringList { s(u"read") });
        QCOMPARE(older.botDisplayName, std::optional<QString>(s(u"Old Bot")));

        const auto all = settledValue(e.providers.allServerExtensionsProvider);
        QVERIFY(all);
        QCOMPARE(extensionIds(*all), (QStringList { m_newer, m_disabled, m_older }));
        QVERIFY(!all->at(1).enabled);
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
    QVERIFY(e.errors.isEmpty());
}

void TestExtensionHolders::listsFollowSelectedServer()
{
    Extensions e(m_owner->client);
    try {
        QObject watcher;
        state::watch(&watcher, e.providers.serverExtensionsProvider, [](const auto &) {});
        const auto none = settledValue(e.providers.serverExtensionsProvider);
        QVERIFY(none && none->isEmpty());
        QVERIFY(settledValue(e.providers.slashCommandsProvider)->isEmpty());

        e.selectedServerId.set(m_server);
        QVERIFY(e.providers.serverExtensionsProvider.read().isLoading());
        QCOMPARE(settledValue(e.providers.serverExtensionsProvider)->size(), 2);

        const QString other = createServer(*m_owner, s(u"Quiet"));
        e.selectedServerId.set(other);
        QVERIFY(settledValue(e.providers.serverExtensionsProvider)->isEmpty());
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestExtensionHolders::slashCommandsFromZToA()
{
    try {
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
        const auto commands = settledValue(e.providers.slashCommandsProvider);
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
        const int before = m_owner->requests;
        e.selectedServerId.set(bare);
        QVERIFY(settledValue(e.providers.slashCommandsProvider)->isEmpty());
        QCOMPARE(m_owner->requests, before + 1);
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestExtensionHolders::listEndsWhenUnwatched()
{
    Extensions e(m_owner->client);
    e.selectedServerId.set(m_server);
    auto &list = e.providers.serverExtensionsProvider;
    auto watcher = std::make_unique<QObject>();
    state::watch(watcher.get(), list, [](const auto &) {});
    QVERIFY(waitUntil([&] { return list.read().hasData(); }));
    watcher.reset();
    QTest::qWait(5);
    // Ended: its data is gone, and the next reader starts it afresh.
    QVERIFY(list.read().isLoading());
    QVERIFY(!list.read().hasData());
}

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
    Extensions e(m_owner->client);
    QObject watcher;
    auto &panel = e.providers.panelStateProvider({ m_server, m_older });
    state::watch(&watcher, panel, [](const auto &) {});
    QVERIFY(waitUntil([&] { return panel.read().has_value(); }));
    QCOMPARE(*panel.read(), shared);

    // No shared row: none, and no failure outward.
    auto &empty = e.providers.panelStateProvider({ m_server, m_newer });
    state::watch(&watcher, empty, [](const auto &) {});
    QTest::qWait(50);
    QVERIFY(!empty.read());
    QVERIFY(e.errors.isEmpty());
}

void TestExtensionHolders::panelBroadcastForms_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("state");
    QTest::newRow("payload with a state object")
        << QByteArray(R"({"event":"panel_update","payload":{"state":{"widgets":[]},"v":2}})")
        << QByteArray(R"({"widgets":[]})");
    QTest::newRow("payload without a state")
        << QByteArray(R"({"event":"panel_update","payload":{"widgets":[1]}})") << QByteArray(R"({"widgets":[1]})");
    QTest::newRow("state that is no object")
        << QByteArray(R"({"event":"panel_update","payload":{"state":"x","widgets":[]}})")
        << QByteArray(R"({"state":"x","widgets":[]})");
    QTest::newRow("payload that is a text") << QByteArray(R"({"event":"panel_update","payload":"hello"})")
                                            << QByteArray(R"({"event":"panel_update","payload":"hello"})");
}

void TestExtensionHolders::panelBroadcastForms()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, state);
    QCOMPARE(providers::panelStateFromBroadcast(QJsonDocument::fromJson(message).object()),
        QJsonDocument::fromJson(state).object());
}
