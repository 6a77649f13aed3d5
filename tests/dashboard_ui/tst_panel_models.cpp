#include "tst_panel_models.h"

#include "ui/messages/pinned_messages_panel.h"
#include "ui/panels/friends_page.h"
#include "ui/panels/home_sidebar.h"
#include "ui/panels/server_panel.h"

#include <QTest>

using namespace quenli;
using ui::kit::ListRow;

namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

models::User user(const char *id, const char *name, bool bot = false)
{
    models::User u;
    u.id = q(id);
    u.username = q(name);
    u.status = models::UserStatus::Online;
    u.isBot = bot;
    return u;
}

} // namespace

void TestPanelModels::memberSections()
{
    const QList<models::User> members { user("z", "zed"), user("b", "Bea"), user("h", "helper", true),
        user("o", "olga") };
    const auto model = ui::panels::serverPanelFor(members, { q("z"), q("b"), q("h") });
    QStringList shown;
    for (const ListRow &row : model.rows)
        shown.append(row.text + (row.bot ? q(" [bot]") : QString()));
    QCOMPARE(shown,
        (QStringList {
            q("ONLINE \u2014 3"), q("Bea"), q("helper [bot]"), q("zed"), q("OFFLINE \u2014 1"), q("olga") }));
    QCOMPARE(model.rows.last().tone, ListRow::Tone::Muted);
    QVERIFY(model.rows.last().avatar && !model.rows.last().avatar->online);
    // No one offline: no empty section.
    QCOMPARE(ui::panels::serverPanelFor({ user("z", "zed") }, { q("z") }).rows.size(), 2);
}

void TestPanelModels::conversationsAndFriends()
{
    QHash<QString, core::UtcTime> activity { { q("b"), core::UtcTime::fromMicroseconds(10) },
        { q("c"), core::UtcTime::fromMicroseconds(20) } };
    QCOMPARE(ui::panels::conversationOrder({ q("a"), q("b"), q("c"), q("d") }, activity),
        (QStringList { q("c"), q("b"), q("a"), q("d") }));

    ui::panels::HomeSidebarInputs home;
    home.conversations = { { q("c"), user("c", "Cleo") }, { q("a"), std::nullopt } };
    home.unread = { q("a") };
    home.selectedFriendId = q("c");
    const auto sidebar = ui::panels::homeSidebarFor(home);
    QVERIFY(!sidebar.friendsSelected);
    QCOMPARE(sidebar.rows.at(0).text, q("Cleo"));
    QVERIFY(sidebar.rows.at(0).selected);
    // Not cached yet: a placeholder name and the "?" circle.
    QCOMPARE(sidebar.rows.at(1).text, q("..."));
    QCOMPARE(ui::kit::avatarLetter(sidebar.rows.at(1).avatar->name), q("?"));
    QVERIFY(sidebar.rows.at(1).unread);

    ui::panels::FriendsPageInputs friends;
    friends.friends = home.conversations;
    friends.online = { q("c") };
    auto page = ui::panels::friendsPageFor(friends);
    QCOMPARE(page.heading, q("ALL FRIENDS \u2014 2"));
    QCOMPARE(page.rows.at(0).text, q("Cleo  \u00B7  Online"));
    QCOMPARE(page.rows.at(1).text, q("...  \u00B7  Offline"));
    friends.friends.clear();
    QVERIFY(!ui::panels::friendsPageFor(friends).showEmpty); // not loaded yet
    friends.loaded = true;
    QVERIFY(ui::panels::friendsPageFor(friends).showEmpty);
}

void TestPanelModels::pinnedRows()
{
    ui::messages::PinnedPanelInputs inputs;
    inputs.loading = true;
    // The ring shows while loading, no text.
    QVERIFY(ui::messages::pinnedPanelFor(inputs).loading);
    QCOMPARE(ui::messages::pinnedPanelFor(inputs).status(), QString());
    inputs.loading = false;
    QCOMPARE(ui::messages::pinnedPanelFor(inputs).status(), q("No pinned messages"));
    inputs.pinned = { { q("m1"), q("b"), q("hello"), {} }, { q("m2"), q("gone"), std::nullopt, {} } };
    inputs.senders.insert(q("b"), user("b", "Bea"));
    inputs.signedIn = true;
    const auto model = ui::messages::pinnedPanelFor(inputs);
    QCOMPARE(model.status(), QString());
    QCOMPARE(model.rows.at(0).sender, q("Bea"));
    QCOMPARE(model.rows.at(0).content, q("hello"));
    QCOMPARE(model.rows.at(1).sender, q("Unknown"));
    QVERIFY(model.rows.at(1).canUnpin);
    inputs.signedIn = false;
    QVERIFY(!ui::messages::pinnedPanelFor(inputs).rows.at(0).canUnpin);
}
