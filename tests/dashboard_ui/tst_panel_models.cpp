#include "tst_panel_models.h"

#include "ui/messages/pinned_messages_panel.h"
#include "ui/panels/member_list_model.h"

#include <QJsonObject>

#include <QTest>

using namespace quenli;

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

namespace {

QJsonObject memberRow(const char *memberId, const models::User &u)
{
    QJsonObject nested = u.toJson();
    nested.insert(q("is_bot"), u.isBot);
    return { { q("id"), q(memberId) }, { q("server_id"), q("s1") }, { q("user_id"), u.id },
        { q("joined_at"), q("2024-01-01T00:00:00Z") }, { q("users"), nested } };
}

models::Role role(const char *id, const char *name, std::optional<QString> color = std::nullopt, bool isDefault = false)
{
    models::Role r;
    r.id = q(id);
    r.name = q(name);
    r.color = std::move(color);
    r.isDefault = isDefault;
    return r;
}

/// Five members of "s1", owned by "zed": zed and Bea online, the bot
/// "helper", and olga and Al offline; roles A (index 3) and B (index 5).
ui::panels::MemberListInputs fiveMembers()
{
    ui::panels::MemberListInputs in;
    models::Server server;
    server.id = q("s1");
    server.ownerId = q("z");
    server.roleOrder = { q("d"), q("x1"), q("x2"), q("a"), q("x3"), q("b") };
    in.server = server;
    in.loaded = true;
    const models::User zed = user("z", "zed");
    const models::User bea = user("b", "Bea");
    const models::User helper = user("h", "helper", true);
    models::User olga = user("o", "olga");
    models::User al = user("l", "Al");
    in.rows = { memberRow("m-z", zed), memberRow("m-b", bea), memberRow("m-h", helper), memberRow("m-o", olga),
        memberRow("m-l", al) };
    in.presence.insert(zed.id, zed);
    in.presence.insert(bea.id, bea);
    in.roles = { role("b", "B", q("#ED4245")), role("a", "A"), role("d", "@everyone", std::nullopt, true) };
    in.memberRoles.insert(q("m-b"), { q("a"), q("b") });
    in.memberRoles.insert(q("m-o"), { q("b") });
    return in;
}

QStringList shownRows(const ui::panels::MemberListModel &model)
{
    QStringList shown;
    for (const auto &row : model.rows)
        shown.append(row.text + (row.bot ? q(" [bot]") : QString()));
    return shown;
}

} // namespace

void TestPanelModels::memberGroups()
{
    using ui::panels::memberListFor;
    const ui::panels::MemberListInputs in = fiveMembers();
    // Bea holds A and B and is filed under B, the higher; A has no online member, so no heading.
    QCOMPARE(shownRows(memberListFor(in)),
        (QStringList { q("Members \u2014 5"), q("B \u2014 1"), q("Bea"), q("ONLINE \u2014 1"), q("zed"),
            q("BOTS \u2014 1"), q("helper [bot]"), q("OFFLINE \u2014 2"), q("Al"), q("olga") }));
    const auto model = memberListFor(in);
    const auto rowOf = [&](const char *id) {
        return *std::find_if(model.rows.cbegin(), model.rows.cend(), [id](const auto &r) { return r.id == q(id); });
    };
    QCOMPARE(rowOf("section:role:b").color, std::optional<QColor>(QColor(0xED, 0x42, 0x45)));
    // Offline with a coloured role: listed offline, faded, in the role's colour.
    QVERIFY(rowOf("m-o").dimmed);
    QCOMPARE(rowOf("m-o").color, std::optional<QColor>(QColor(0xED, 0x42, 0x45)));
    QVERIFY(rowOf("m-o").strong);
    QVERIFY(!rowOf("m-z").strong && !rowOf("m-z").color);
    // Bots have no dot and are never faded.
    QVERIFY(!rowOf("m-h").avatar.showStatus && !rowOf("m-h").dimmed);

    // The owner leads every group that holds them, whatever their name.
    ui::panels::MemberListInputs renamed = in;
    renamed.memberRoles.insert(q("m-z"), { q("b") });
    QCOMPARE(shownRows(memberListFor(renamed)).mid(1, 3), (QStringList { q("B \u2014 2"), q("zed"), q("Bea") }));

    // A member without a cached or nested user is "Unknown" and offline.
    ui::panels::MemberListInputs unknown = in;
    QJsonObject bare = unknown.rows.first();
    bare.remove(q("users"));
    unknown.rows.first() = bare;
    const QStringList withUnknown = shownRows(memberListFor(unknown));
    QCOMPARE(withUnknown.mid(withUnknown.indexOf(q("OFFLINE \u2014 3")) + 1),
        (QStringList { q("Unknown"), q("Al"), q("olga") }));

    // Not loaded yet: the indicator; no server: nothing.
    ui::panels::MemberListInputs loading = in;
    loading.loaded = false;
    QVERIFY(memberListFor(loading).loading && memberListFor(loading).rows.isEmpty());
    loading.server.reset();
    QCOMPARE(memberListFor(loading), ui::panels::MemberListModel {});
}

// The member row carries a copy of the user that may be stale (the own row
// says offline before the first presence write): the dot follows the map.
void TestPanelModels::memberPresenceFollowsTheMap()
{
    ui::panels::MemberListInputs in = fiveMembers();
    models::User live = user("b", "Bea");
    live.status = models::UserStatus::Dnd;
    in.presence.insert(live.id, live);
    QJsonObject stale = in.rows.at(1);
    QJsonObject nested = stale.value(q("users")).toObject();
    nested.insert(q("status"), q("offline"));
    stale.insert(q("users"), nested);
    in.rows[1] = stale;
    const auto model = ui::panels::memberListFor(in);
    const auto bea
        = *std::find_if(model.rows.cbegin(), model.rows.cend(), [](const auto &r) { return r.id == q("m-b"); });
    QVERIFY(bea.avatar.online);
    QCOMPARE(bea.avatar.status, std::optional<models::UserStatus>(models::UserStatus::Dnd));
    QVERIFY(!bea.dimmed);
    // Gone from the map: offline, whatever the row's own status says.
    in.presence.remove(q("z"));
    const auto after = ui::panels::memberListFor(in);
    const auto zed
        = *std::find_if(after.rows.cbegin(), after.rows.cend(), [](const auto &r) { return r.id == q("m-z"); });
    QVERIFY(!zed.avatar.online && zed.dimmed);
    QCOMPARE(zed.avatar.status, std::optional<models::UserStatus>(models::UserStatus::Offline));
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
